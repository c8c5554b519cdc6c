#include "ScriptedSpeech.h"

#include <algorithm>
#include <utility>

#include <gtest/gtest.h>

#include "platform/Platform.h"

namespace orvane::test {

void ScriptedRequest::append(const platform::AudioBufferRef& buffer)
{
    std::lock_guard lock(m_mutex);
    if (m_endAudioCalls > 0)
        ++m_appendsAfterEnd;
    else
        m_buffers.push_back(buffer);
}

void ScriptedRequest::endAudio()
{
    std::lock_guard lock(m_mutex);
    ++m_endAudioCalls;
}

std::vector<platform::AudioBufferRef> ScriptedRequest::buffers() const
{
    std::lock_guard lock(m_mutex);
    return m_buffers;
}

std::size_t ScriptedRequest::frames() const
{
    std::lock_guard lock(m_mutex);
    std::size_t frames = 0;
    for (const auto& buffer : m_buffers)
        frames += buffer ? buffer->frameLength() : 0;
    return frames;
}

bool ScriptedRequest::ended() const
{
    return endAudioCalls() > 0;
}

int ScriptedRequest::endAudioCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_endAudioCalls;
}

std::size_t ScriptedRequest::appendsAfterEnd() const
{
    std::lock_guard lock(m_mutex);
    return m_appendsAfterEnd;
}

ScriptedTask::ScriptedTask(std::shared_ptr<platform::RecognitionRequest> request, std::string locale,
                           platform::SpeechRecognizer::Callback callback)
    : m_request(std::move(request)), m_locale(std::move(locale)), m_callback(std::move(callback))
{}

void ScriptedTask::cancel()
{
    platform::SpeechRecognizer::Callback dropped;
    std::lock_guard lock(m_mutex);
    ++m_cancelCalls;
    dropped = std::move(m_callback);
    m_callback = nullptr;
}

bool ScriptedTask::cancelled() const
{
    return cancelCalls() > 0;
}

int ScriptedTask::cancelCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelCalls;
}

int ScriptedTask::callbacks() const
{
    std::lock_guard lock(m_mutex);
    return m_callbacks;
}

bool ScriptedTask::partial(const std::string& text)
{
    return respond(platform::RecognitionResult{text, false}, {});
}

bool ScriptedTask::final(const std::string& text)
{
    return respond(platform::RecognitionResult{text, true}, {});
}

bool ScriptedTask::fail(platform::PlatformError error)
{
    return respond(std::nullopt, std::move(error));
}

bool ScriptedTask::respond(std::optional<platform::RecognitionResult> result,
                           std::optional<platform::PlatformError> error)
{
    platform::SpeechRecognizer::Callback callback;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelCalls > 0 || !m_callback)
            return false;
        callback = m_callback; // called without the lock: the callback may cancel this task
        ++m_callbacks;
    }
    callback(std::move(result), std::move(error));
    return true;
}

namespace {

// The record is held weakly: it keeps every task, a task keeps its callback until it is cancelled, and a
// callback may keep the recogniser, so a strong hold would keep all of them alive for good.
class ScriptedRecognizer final : public platform::SpeechRecognizer {
public:
    ScriptedRecognizer(std::weak_ptr<ScriptedSpeech::Record> record, std::string locale, bool onDevice)
        : m_record(std::move(record)), m_locale(std::move(locale)), m_onDevice(onDevice)
    {}

    std::string localeIdentifier() const override { return m_locale; }
    bool supportsOnDeviceRecognition() const override { return m_onDevice; }

    std::shared_ptr<platform::RecognitionRequest> makeRequest() override
    {
        auto request = std::make_shared<ScriptedRequest>(m_locale);
        if (auto record = m_record.lock()) {
            std::lock_guard lock(record->mutex);
            record->requests.push_back(request);
        }
        return request;
    }

    std::shared_ptr<platform::RecognitionTask> startTask(std::shared_ptr<platform::RecognitionRequest> request,
                                                         Callback callback) override
    {
        auto task = std::make_shared<ScriptedTask>(std::move(request), m_locale, std::move(callback));
        if (auto record = m_record.lock()) {
            std::lock_guard lock(record->mutex);
            record->tasks.push_back(task);
        }
        return task;
    }

private:
    std::weak_ptr<ScriptedSpeech::Record> m_record;
    const std::string m_locale;
    const bool m_onDevice;
};

} // namespace

ScriptedSpeech::ScriptedSpeech() : m_record(std::make_shared<Record>())
{
    m_record->locales = {"en-US"};
    m_record->onDevice["en-US"] = true;
}

void ScriptedSpeech::setLocales(std::vector<std::string> locales)
{
    std::lock_guard lock(m_record->mutex);
    m_record->onDevice.clear();
    for (const auto& locale : locales)
        m_record->onDevice[locale] = true;
    m_record->locales = std::move(locales);
}

void ScriptedSpeech::setOnDevice(const std::string& locale, bool onDevice)
{
    std::lock_guard lock(m_record->mutex);
    m_record->onDevice[locale] = onDevice;
}

void ScriptedSpeech::setAuthorization(platform::Authorization status)
{
    std::lock_guard lock(m_record->mutex);
    m_record->status = status;
}

void ScriptedSpeech::setAuthorizationAnswer(platform::Authorization answer)
{
    std::lock_guard lock(m_record->mutex);
    m_record->answer = answer;
}

std::vector<std::string> ScriptedSpeech::recognizerLookups() const
{
    std::lock_guard lock(m_record->mutex);
    return m_record->lookups;
}

int ScriptedSpeech::authorizationRequests() const
{
    std::lock_guard lock(m_record->mutex);
    return m_record->authorizationRequests;
}

std::size_t ScriptedSpeech::requestCount() const
{
    std::lock_guard lock(m_record->mutex);
    return m_record->requests.size();
}

std::size_t ScriptedSpeech::taskCount() const
{
    std::lock_guard lock(m_record->mutex);
    return m_record->tasks.size();
}

ScriptedRequest& ScriptedSpeech::request(std::size_t i) const
{
    std::lock_guard lock(m_record->mutex);
    EXPECT_LT(i, m_record->requests.size()) << "no request " << i;
    return *m_record->requests.at(i);
}

ScriptedTask& ScriptedSpeech::task(std::size_t i) const
{
    std::lock_guard lock(m_record->mutex);
    EXPECT_LT(i, m_record->tasks.size()) << "no task " << i;
    return *m_record->tasks.at(i);
}

ScriptedTask& ScriptedSpeech::lastTask() const
{
    std::lock_guard lock(m_record->mutex);
    EXPECT_FALSE(m_record->tasks.empty()) << "no task was started";
    return *m_record->tasks.at(m_record->tasks.size() - 1);
}

std::shared_ptr<platform::SpeechRecognizer> ScriptedSpeech::recognizer(const std::string& localeIdentifier)
{
    std::lock_guard lock(m_record->mutex);
    m_record->lookups.push_back(localeIdentifier);
    const auto& locales = m_record->locales;
    if (std::find(locales.begin(), locales.end(), localeIdentifier) == locales.end())
        return nullptr;
    const auto onDevice = m_record->onDevice.find(localeIdentifier);
    return std::make_shared<ScriptedRecognizer>(m_record, localeIdentifier,
                                                onDevice != m_record->onDevice.end() && onDevice->second);
}

std::vector<std::string> ScriptedSpeech::supportedLocales()
{
    std::lock_guard lock(m_record->mutex);
    return m_record->locales;
}

platform::Authorization ScriptedSpeech::authorizationStatus()
{
    std::lock_guard lock(m_record->mutex);
    return m_record->status;
}

void ScriptedSpeech::requestAuthorization(std::function<void(platform::Authorization)> answer)
{
    platform::Authorization given;
    {
        std::lock_guard lock(m_record->mutex);
        ++m_record->authorizationRequests;
        given = m_record->answer;
    }
    platform::mainLoop().post([record = m_record, given, answer = std::move(answer)] {
        {
            std::lock_guard lock(record->mutex);
            record->status = given;
        }
        answer(given);
    });
}

} // namespace orvane::test
