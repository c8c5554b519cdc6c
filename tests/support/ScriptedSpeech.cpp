#include "ScriptedSpeech.h"
