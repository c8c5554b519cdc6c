#pragma once

namespace orvane::platform {

// The state of a privacy grant (microphone, speech recognition).
enum class Authorization { notDetermined, denied, restricted, authorized };

} // namespace orvane::platform
