/*
 * Starts and stops the page's sound, pink noise or a music file, and keeps the transport controls
 * in step with the engine. Playback begins either from the play button or straight after a file
 * has been chosen, and both ways set the volume first and need a ready device. The playing flag
 * marks output that this page started, and holdsTransferFunction pairs each acquire on the engine
 * with one release. stopActivity() undoes both, and refreshTransport() redraws the file position
 * from the engine's state.
 */
#include "pages/response/LiveEQPanel.h"

#include "core/AudioEngine.h"
#include "core/LiveEqMath.h"
#include "core/ResponseLevels.h"
#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

// The page's playback of pink noise or a music file, and its claim on the
// engine's transfer function.

namespace
{
constexpr juce::uint32 loadFailureColour = VYRLookAndFeel::alert;
} // namespace

void LiveEQPanel::claimTransferFunction()
{
    // The flag makes repeated calls harmless to the pairing: a second claim without a release in
    // between does not reach the engine.
    if (holdsTransferFunction)
        return;
    engine.acquireTransferFunction();
    holdsTransferFunction = true;
}

void LiveEQPanel::releaseTransferFunction()
{
    if (! holdsTransferFunction)
        return;
    engine.releaseTransferFunction();
    holdsTransferFunction = false;
}

void LiveEQPanel::stopActivity()
{
    // The claim goes back even when the device already stopped the output.
    releaseTransferFunction();
    // Read before the flag is cleared. If the device has already ended the output, wasPlaying
    // still lets the button go back to its idle text.
    const bool wasPlaying = playing;
    playing = false;
    if (! engine.outputEnabled.load() && ! wasPlaying)
        return;

    engine.stopOutput();
    playButton.setButtonText (utf8 ("재생"));
    playButton.setToggleState (false, juce::dontSendNotification);
}

bool LiveEQPanel::deviceInterrupted (const juce::String& reason)
{
    return stopForDevice (playing, deviceNotice, reason);
}

void LiveEQPanel::playClicked()
{
    // Looks at the engine's output and not at the playing flag, so a click also stops output that
    // is running while playing is false.
    if (engine.outputEnabled.load())
    {
        stopActivity();
        return;
    }

    // Source id 2 is the file. With none loaded, the click opens the chooser, and
    // handleChosenFile() starts playback once a file loads.
    const bool file = sourceBox.getSelectedId() == 2;
    if (file && engine.loadedFileName.isEmpty())
    {
        browseForFile();
        return;
    }
    startPlayback (file ? 2 : 1);
}

void LiveEQPanel::startPlayback (int mode)
{
    // A missing device is named, not taken for a missing file.
    if (! deviceNotice.micReady())
        return;
    // Set ahead of the start, so the output does not begin at a gain left from before.
    applyVolume();
    if (! engine.startOutput (mode))
    {
        // No file after all: the chooser, as for a first play with a file.
        if (mode == 2)
            browseForFile();
        else
            deviceNotice.show (engine.missingDeviceText());
        return;
    }
    playing = true;
    playButton.setButtonText (utf8 ("중지"));
    playButton.setToggleState (true, juce::dontSendNotification);
    if (transferMode)
        claimTransferFunction();
}

void LiveEQPanel::browseForFile()
{
    // The chooser lives in a member because launchAsync() returns at once and the object must
    // outlast the open dialog.
    chooser = std::make_unique<juce::FileChooser> (utf8 ("재생할 음원 파일을 고르세요"), juce::File(),
                                                   "*.wav;*.aiff;*.aif;*.flac;*.mp3;*.ogg");
    // The panel may be destroyed while the dialog is open. The safe pointer then turns null and
    // the result is dropped.
    juce::Component::SafePointer<LiveEQPanel> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe] (const juce::FileChooser& fc)
                          {
                              if (safe != nullptr)
                                  safe->handleChosenFile (fc.getResult());
                          });
}

void LiveEQPanel::handleChosenFile (const juce::File& file)
{
    // An empty file means the dialog was cancelled. If no file is loaded, the source goes back to
    // noise, so the box does not stay on a file that does not exist.
    if (file == juce::File())
    {
        if (engine.loadedFileName.isEmpty())
            sourceBox.setSelectedId (1, juce::dontSendNotification);
        refreshTransport();
        resized();
        return;
    }

    if (! engine.loadFile (file))
    {
        // Holds the failure text on the label; without the flag, the next refresh would write the
        // loaded file's name over it.
        showingLoadFailure = true;
        fileLabel.setText (utf8 ("불러오기 실패: ") + file.getFileName(), juce::dontSendNotification);
        fileLabel.setColour (juce::Label::textColourId, juce::Colour (loadFailureColour));
        return;
    }

    showingLoadFailure = false;
    sourceBox.setSelectedId (2, juce::dontSendNotification);
    fileLabel.setText (engine.loadedFileName, juce::dontSendNotification);
    fileLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    applyVolume();
    refreshTransport();
    resized();

    // Taken before startOutput(), because afterwards the flag could no longer tell a fresh start
    // from a change of source during playback.
    const bool wasRunning = engine.outputEnabled.load();
    if (deviceNotice.micReady() && engine.startOutput (2))
    {
        playing = true;
        playButton.setButtonText (utf8 ("중지"));
        playButton.setToggleState (true, juce::dontSendNotification);
        if (transferMode && ! wasRunning)
            claimTransferFunction();
    }
}

void LiveEQPanel::applyVolume()
{
    engine.gain.exchange (volumeDbToGain (volumePercentToDb (volumeSlider.getValue())));
}

void LiveEQPanel::refreshTransport()
{
    const bool file = sourceBox.getSelectedId() == 2;
    const bool loaded = file && engine.loadedFileName.isNotEmpty();

    positionLabel.setVisible (file);
    positionSlider.setVisible (file);
    timeLabel.setVisible (file);
    positionSlider.setEnabled (loaded);

    if (loaded)
    {
        // While the user drags the slider, the playback position must not pull it back.
        if (draggingPosition)
            return;
        // A load failure stays readable: the refresh puts the loaded file's
        // name back only after the next successful load.
        if (! showingLoadFailure && ! deviceNotice.isShown() && engine.loadedFileName != fileLabel.getText())
        {
            fileLabel.setText (engine.loadedFileName, juce::dontSendNotification);
            fileLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
        }
        const double length = engine.fileLengthSec.load();
        const double position = engine.positionSec.load();
        // 30 s into a 120 s file gives 0.25. An unknown length of 0 gives 0 instead of a division
        // by zero, and the next line also catches values that are not finite.
        double ratio = length > 0.0 ? position / length : 0.0;
        ratio = std::isfinite (ratio) ? std::clamp (ratio, 0.0, 1.0) : 0.0;
        positionSlider.setValue (ratio, juce::dontSendNotification);
        timeLabel.setText (formatMinutesSeconds (position) + " / " + formatMinutesSeconds (length), juce::dontSendNotification);
    }
    else
    {
        positionSlider.setValue (0.0, juce::dontSendNotification);
        timeLabel.setText (utf8 ("파일 없음"), juce::dontSendNotification);
    }
}

void LiveEQPanel::sourceChanged()
{
    if (sourceBox.getSelectedId() == 2 && engine.loadedFileName.isEmpty())
        browseForFile();
    refreshTransport();
    resized();
}

void LiveEQPanel::visibilityChanged()
{
    if (isVisible())
    {
        // The volume is applied again on each showing, so the engine's gain matches this page's
        // slider.
        applyVolume();
        refreshTransport();
    }
}
