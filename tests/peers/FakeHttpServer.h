#pragma once
// Filled in with the HTTP backend.
