#include "ScriptedAudio.h"
