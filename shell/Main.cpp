/*
 * Generates the program's entry point, which creates and runs VYRApplication.
 */
#include "shell/VYRApplication.h"

START_JUCE_APPLICATION (VYRApplication)
