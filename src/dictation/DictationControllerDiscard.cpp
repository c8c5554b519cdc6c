#include "dictation/DictationController.h"
