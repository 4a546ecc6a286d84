/*
 * Tracks in a flag whether the callback is registered, so repeated requests change nothing.
 */
#include "widgets/CallbackRegistration.h"

void CallbackRegistration::set (bool wanted)
{
    if (wanted == added)
        return;
    added = wanted;
    if (wanted)
        manager.addAudioCallback (&callback);
    else
        manager.removeAudioCallback (&callback);
}
