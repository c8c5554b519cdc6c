#pragma once
// Placeholder: the scripted fake comes with its backend.
