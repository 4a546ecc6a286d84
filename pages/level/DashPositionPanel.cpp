/*
 * Plays a sound for one of five points across the dashboard and draws those points as a clickable
 * diagram. Tones are panned by gains, while the embedded clips are decoded for the device's rate
 * on a background thread and play their own stereo channels. A start takes the chosen outputs
 * under a lock, sets the item, position and remaining count, raises a playing flag and adds the
 * audio callback. The callback advances that state and clears the flag when the last item ends. A
 * new device rate rebuilds the tones and makes the clips wait for another decoding.
 */
#include "pages/level/DashPositionPanel.h"

#include "VyrBinaryData.h"
#include "core/AudioEngine.h"
#include "core/BlockPieces.h"
#include "core/ListeningTones.h"
#include "core/Utf8.h"
#include "pages/level/LevelPageAudio.h"
#include "widgets/VYRLookAndFeel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace
{
    struct PointDef
    {
        const char* name;
        float pan;
    };

    // The index into this table is the point's number everywhere: pointPositions places it,
    // embeddedClips and clips hold its recording. The loops and clamps use 5 and 4 directly, so
    // adding a point means changing them and the clip table too.
    const PointDef points[] = { { "왼쪽", -100.0f }, { "좌중앙", -50.0f }, { "중앙", 0.0f }, { "우중앙", 50.0f }, { "오른쪽", 100.0f } };

    struct Clip
    {
        const char* data;
        int size;
    };

    // decodingDone looks for this text at the start of the status label. The next text begins with
    // the same sentence, so both are replaced once the clips are ready; keep that shared beginning
    // when rewording either.
    const char* const preparingText = "리얼사운드 음원을 준비하는 중입니다.";
    const char* const preparingToPlayText = "리얼사운드 음원을 준비하는 중입니다. 준비가 끝나면 다시 눌러 주세요.";
    const char* const clipsReadyText = "리얼사운드 준비가 끝났습니다. 점을 눌러 들어 보세요.";

    // In the order of points: a click on point k plays entry k, and the sequence runs from the
    // first entry to the last.
    const Clip embeddedClips[] = {
        { VyrBinaryData::dash_point_0_mp3, VyrBinaryData::dash_point_0_mp3Size },
        { VyrBinaryData::dash_point_1_mp3, VyrBinaryData::dash_point_1_mp3Size },
        { VyrBinaryData::dash_point_2_mp3, VyrBinaryData::dash_point_2_mp3Size },
        { VyrBinaryData::dash_point_3_mp3, VyrBinaryData::dash_point_3_mp3Size },
        { VyrBinaryData::dash_point_4_mp3, VyrBinaryData::dash_point_4_mp3Size },
    };

    /** Plays items 0 … last (the tones or the clips) one after another on
        the audio thread, for numSamples samples from item `index` at sample
        `position`. At an item's end the next one starts while `left` is
        above zero (counting it down), else `playing` ends. Reaching an empty
        item ends `playing` when emptyEnds, else skips a sample. lengthOf (k)
        is item k's length; emit (k, pos, i) writes item k's sample pos at
        sample i of the block. Stores back the item and sample reached. */
    template <typename LengthOf, typename Emit>
    void playInTurn (std::atomic<bool>& playing, std::atomic<int>& index, std::atomic<int>& position,
                     std::atomic<int>& left, int last, bool emptyEnds, int numSamples,
                     LengthOf lengthOf, Emit emit) noexcept
    {
        // The state is worked on in locals and the position is stored once at the end. For
        // example, with items of 100 and 200 samples, position 90, left 1 and a block of 64, ten
        // samples finish item 0, 54 come from item 1, and 54 is stored with left at 0.
        int k = juce::jlimit (0, last, index.load());
        int pos = position.load();
        for (int i = 0; i < numSamples; ++i)
        {
            if (pos >= lengthOf (k))
            {
                // Tested before moving on, so left counts the items still to follow the current
                // one: 0 plays a single item, 2 from item 0 plays three.
                if (left.load() < 1)
                {
                    playing = false;
                    break;
                }
                left.fetch_sub (1);
                k = std::min (k + 1, last);
                index = k;
                pos = 0;
                if (lengthOf (k) == 0)
                {
                    // The position stays 0, so the next pass finds this item finished as well and
                    // moves to the one after it, or ends the run if left is used up. The skipped
                    // sample stays silent.
                    if (! emptyEnds)
                        continue;
                    playing = false;
                    break;
                }
            }
            emit (k, pos, i);
            ++pos;
        }
        position = pos;
    }
}

void styleOptionToggle (juce::TextButton& button)
{
    // The look of the level pages' play buttons.
    LevelPageAudio::stylePlayButton (button);
    button.repaint();
}

DashPositionPanel::DashPositionPanel (AudioEngine& e)
    : engine (e), leftToggles (utf8 ("왼쪽 출력")), rightToggles (utf8 ("오른쪽 출력")), notice (e, &statusLabel, juce::String()),
      callback (e.deviceManager, *this)
{
    // Read before buildTones below, because the tones are generated at this rate. Without a
    // device, or with a rate of 0, the member's initial value stays.
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        if (device->getCurrentSampleRate() > 0.0)
            sampleRate = device->getCurrentSampleRate();

    midwooferButton.setButtonText (utf8 ("미드우퍼 재생"));
    midrangeButton.setButtonText (utf8 ("미드레인지 재생"));
    tweeterButton.setButtonText (utf8 ("트위터 재생"));
    sequenceButton.setButtonText (utf8 ("순차 재생"));
    synthButton.setButtonText (utf8 ("합성음"));
    realButton.setButtonText (utf8 ("리얼사운드"));

    midwooferButton.onClick = [this] { playTone (0); };
    midrangeButton.onClick = [this] { playTone (1); };
    tweeterButton.onClick = [this] { playTone (2); };
    sequenceButton.onClick = [this]
    {
        // This button stays visible in both modes, so the mode is looked up at the click. Clips
        // start from point 0 and run through all five; tones run through all three at the selected
        // point's pan.
        if (soundMode == 1)
            playClip (0, true);
        else
            playSequence();
    };
    synthButton.onClick = [this] { setMode (0); };
    realButton.onClick = [this] { setMode (1); };

    styleOptionToggle (synthButton);
    styleOptionToggle (realButton);
    synthButton.setToggleState (true, juce::dontSendNotification);

    explanation.setText (utf8 ("중앙은 앞유리 룸미러 위치입니다. 각 점은 좌우 -100%~+100% 패닝값이기도 합니다 -- "
                               "점을 클릭하면 그 자리에 맞게 패닝된 소리가 바로 나갑니다. 합성음은 특정 대역만 다시 들으려면 "
                               "아래 버튼을 쓰고, 리얼사운드는 그 자리에서 실제로 녹음된 소리를 그대로 재생합니다. "
                               "실제 채널 하나가 중앙에 맞는지는 Channel Center 화면에서 재보세요."),
                         juce::dontSendNotification);
    explanation.setFont (juce::Font (13.0f));
    explanation.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    statusLabel.setFont (juce::Font (13.0f));
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    statusLabel.setMinimumHorizontalScale (0.8f);

    for (auto* c : std::initializer_list<juce::Component*> { &midwooferButton, &midrangeButton, &tweeterButton, &sequenceButton,
                                                             &synthButton, &realButton, &explanation, &statusLabel, &leftToggles,
                                                             &rightToggles })
        addAndMakeVisible (c);

    buildTones();
    rebuildOutputToggles();
    notice.onDeviceChange = [this] { followDeviceOutputs(); };
}

DashPositionPanel::~DashPositionPanel()
{
    // The decoding thread reads stopDecoder through this object, so it must be joined before the
    // members go. The audio callback is then removed, since it uses the tones, clips and output
    // lists.
    stopDecoding();
    callback.set (false);
}

juce::TextButton& DashPositionPanel::getButton (int index) noexcept
{
    juce::TextButton* buttons[] = { &midwooferButton, &midrangeButton, &tweeterButton, &sequenceButton, &synthButton, &realButton };
    return *buttons[juce::jlimit (0, 5, index)];
}

void DashPositionPanel::buildTones()
{
    for (int k = 0; k < 3; ++k)
        tones[(size_t) k] = makeListeningTone (k, sampleRate);
}

// Constant-power panning: −100 to +100 becomes an angle from 0 to π/2, and the squares of the two
// gains add up to 1. Pan −100 gives 1 and 0, −50 about 0.92 and 0.38, 0 about 0.71 on both sides.
// Values outside the range are clamped first.
void DashPositionPanel::panGains (float pan, float& left, float& right)
{
    const float c = (juce::jlimit (-100.0f, 100.0f, pan) / 100.0f + 1.0f) * 0.7853982f;
    left = std::cos (c);
    right = std::sin (c);
}

juce::String DashPositionPanel::pointName (int index)
{
    return utf8 (points[index >= 0 && index <= 3 ? index : 4].name);
}

float DashPositionPanel::pointPan (int index)
{
    return points[juce::jlimit (0, 4, index)].pan;
}

std::vector<int> DashPositionPanel::outputsOf (bool leftSide) const
{
    return (leftSide ? leftToggles : rightToggles).selected();
}

// Shared first half of each start. Returns false without touching anything that plays when the
// device is not ready; otherwise it stops the engine's own output and fixes the output lists for
// the coming sound. Later toggle changes do not reach that sound.
bool DashPositionPanel::startCommon()
{
    if (! notice.deviceReady())
        return false;
    engine.stopOutput();
    auto left = outputsOf (true);
    auto right = outputsOf (false);
    // The toggles are read before the lock, so it covers just two swaps and the audio thread
    // rarely misses it. The old lists sit in left and right, which are declared earlier and so are
    // freed after the lock is released.
    const juce::ScopedLock sl (outputsLock);
    leftOutputs.swap (left);
    rightOutputs.swap (right);
    return true;
}

void DashPositionPanel::playSequence()
{
    startTones (0, 2);
}

void DashPositionPanel::playTone (int kind)
{
    startTones (juce::jlimit (0, 2, kind), 0);
}

// Starts tone `first` and lets `following` more come after it: (0, 2) is the whole sequence, (1,
// 0) the second tone alone. A request while a sound plays is ignored.
void DashPositionPanel::startTones (int first, int following)
{
    if (isPlaying() || ! startCommon())
        return;
    float l = 1.0f, r = 1.0f;
    panGains (pointPan (selectedPoint), l, r);
    // The gains are taken once per start, so choosing another point during playback leaves the
    // running tones where they are.
    gainLeft = l;
    gainRight = r;
    toneIndex = first;
    tonePos = 0;
    tonesLeft = following;
    // The flag goes up after the gains, index, position and count, because the audio thread begins
    // to use them as soon as it sees the flag.
    synthPlaying = true;
    callback.set (true);
}

void DashPositionPanel::playClip (int point, bool sequential)
{
    if (isPlaying() || point < 0 || point > 4)
        return;
    // The click is not remembered: it begins the decoding and asks for another click. The notice
    // is cleared first, as it shares the status label with this text.
    if (! clipsAreReady)
    {
        prepareClips();
        notice.clear();
        statusLabel.setText (utf8 (preparingToPlayText), juce::dontSendNotification);
        return;
    }
    // An empty clip is turned away before startCommon, so a click that cannot sound does not stop
    // the engine's output.
    if (clips[(size_t) point].getNumSamples() == 0 || ! startCommon())
        return;
    clipIndex = point;
    clipPos = 0;
    // The number of clips after this one: from point 0 it is 4, which ends at the last point.
    clipsLeft = sequential ? 4 - point : 0;
    clipPlaying = true;
    callback.set (true);
}

void DashPositionPanel::setMode (int mode)
{
    if (mode == soundMode)
    {
        // A click on the button already on toggled it off: put it back.
        synthButton.setToggleState (soundMode == 0, juce::dontSendNotification);
        realButton.setToggleState (soundMode == 1, juce::dontSendNotification);
        return;
    }
    soundMode = mode;
    synthButton.setToggleState (mode == 0, juce::dontSendNotification);
    realButton.setToggleState (mode == 1, juce::dontSendNotification);
    for (auto* b : { &midwooferButton, &midrangeButton, &tweeterButton })
        b->setVisible (mode == 0);

    if (mode == 1 && ! clipsAreReady)
    {
        prepareClips();
        // A device notice on the label is left standing; the decoding runs regardless.
        if (! notice.isShown())
            statusLabel.setText (utf8 (preparingText), juce::dontSendNotification);
    }
}

// Decodes one clip to stereo at targetRate. Data that is missing, unreadable or too long, or a set
// stop flag, gives a buffer of two channels and no samples, which playClip and playInTurn treat as
// an empty item.
juce::AudioBuffer<float> DashPositionPanel::decodeClip (const void* data, size_t size, double targetRate,
                                                        const std::atomic<bool>* stop)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader;
    if (data != nullptr && size > 0)
    {
        for (int f = 0; f < formats.getNumKnownFormats() && reader == nullptr; ++f)
        {
            // Each format gets a fresh stream, since a failed attempt may have moved the position.
            // The stream does not copy the data, so the data must outlive the reader; with the
            // second argument of createReaderFor false, a refused stream remains ours and is freed
            // here.
            auto stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
            reader.reset (formats.getKnownFormat (f)->createReaderFor (stream.get(), false));
            if (reader != nullptr)
                stream.release(); // the reader owns it now
        }
    }

    juce::AudioBuffer<float> clip (2, 0);
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
        return clip;

    const int channels = juce::jlimit (1, 2, (int) reader->numChannels);
    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> decoded (channels, length);
    // In pieces, so that a decoding no longer wanted ends soon.
    constexpr int piece = 1 << 16;
    for (int start = 0; start < length; start += piece)
    {
        if (stop != nullptr && stop->load())
            return clip;
        // The last piece is shorter: 100000 samples are read as 65536 and 34464. The right channel
        // is requested just when the buffer has two.
        reader->read (&decoded, start, std::min (piece, length - start), start, true, channels > 1);
    }

    const double readerRate = reader->sampleRate;
    // Rates less than 0.5 Hz apart count as equal, as in setClips and prepareClips, which avoids a
    // pointless resampling.
    if (targetRate > 0.0 && std::abs (readerRate - targetRate) >= 0.5 && readerRate > 0.0)
    {
        const double ratio = readerRate / targetRate;
        // Rounded up so that the clip's tail is kept: 100001 samples from 96000 to 48000 Hz have
        // ratio 2 and become 50001.
        const int newLength = (int) std::max (0.0, std::ceil ((double) length / ratio));
        juce::AudioBuffer<float> resampled (channels, newLength);
        for (int ch = 0; ch < channels; ++ch)
        {
            juce::LagrangeInterpolator interpolator;
            interpolator.reset();
            // With the input count given, reads past the clip's end get zeros.
            interpolator.process (ratio, decoded.getReadPointer (ch), resampled.getWritePointer (ch), newLength, length, 0);
        }
        decoded = std::move (resampled);
    }

    // A mono recording is copied to both sides, so it sounds equally on the left and right
    // outputs.
    if (decoded.getNumChannels() == 1)
    {
        juce::AudioBuffer<float> stereo (2, decoded.getNumSamples());
        stereo.copyFrom (0, 0, decoded, 0, 0, decoded.getNumSamples());
        stereo.copyFrom (1, 0, decoded, 0, 0, decoded.getNumSamples());
        return stereo;
    }
    return decoded;
}

DashPositionPanel::Clips DashPositionPanel::decodeEmbeddedClips (double rate, const std::atomic<bool>* stop)
{
    Clips decoded;
    for (size_t k = 0; k < decoded.size(); ++k)
        decoded[k] = decodeClip (embeddedClips[k].data, (size_t) embeddedClips[k].size, rate, stop);
    return decoded;
}

void DashPositionPanel::decodeClips (double rate)
{
    stopDecoding();
    setClips (decodeEmbeddedClips (rate), rate);
}

// Takes over a complete set of clips on the message thread. The swap keeps the lock short, and the
// replaced clips are freed with the parameter, after the lock is released.
void DashPositionPanel::setClips (Clips decoded, double rate)
{
    {
        const juce::ScopedLock sl (outputsLock);
        std::swap (clips, decoded);
    }
    // The device's rate may have changed during the decoding. Clips made for 44100 Hz on a device
    // now at 48000 Hz stay marked as not ready, so the next click prepares them again instead of
    // playing them at the wrong pitch.
    clipsAreReady = std::abs (rate - sampleRate) < 0.5;
}

void DashPositionPanel::setClipForTest (int point, juce::AudioBuffer<float> clip)
{
    // Otherwise a decoding in progress could later replace the clip set here.
    stopDecoding();
    clipsWanted = true;
    {
        const juce::ScopedLock sl (outputsLock);
        std::swap (clips[(size_t) juce::jlimit (0, 4, point)], clip);
    }
    clipsAreReady = true;
}

void DashPositionPanel::prepareClips()
{
    clipsWanted = true;
    // A finished thread stays joinable until decodingDone has run, so a second request at the same
    // rate in between does not decode everything again. A request at another rate goes on and
    // replaces the decoding.
    if (clipsAreReady || (decoder.joinable() && std::abs (decoderRate - sampleRate) < 0.5))
        return;

    stopDecoding();
    // Safe to reset here because stopDecoding has joined the previous thread, which therefore
    // cannot miss its stop.
    stopDecoder = false;
    decoderRate = sampleRate;
    const int generation = ++decoderGeneration;
    const double rate = sampleRate;
    // The thread itself may use `this`, as the destructor joins it. The posted message can arrive
    // after the page is gone, so it goes through the safe pointer.
    juce::Component::SafePointer<DashPositionPanel> safe (this);
    decoder = std::thread ([this, safe, rate, generation]
    {
        // Held by a shared pointer because the posted function must be copyable; copying it then
        // does not copy the audio.
        auto decoded = std::make_shared<Clips> (decodeEmbeddedClips (rate, &stopDecoder));
        if (stopDecoder.load())
            return;
        juce::MessageManager::callAsync ([safe, decoded, rate, generation]
        {
            if (auto* page = safe.getComponent())
                page->decodingDone (std::move (*decoded), rate, generation);
        });
    });
}

// Blocks the caller until the thread ends. The thread checks the flag before each piece it reads,
// so the wait is at most about one piece and a resampling.
void DashPositionPanel::stopDecoding()
{
    if (! decoder.joinable())
        return;
    stopDecoder = true;
    decoder.join();
    decoderRate = 0.0;
    ++decoderGeneration;   // a result already posted is not taken
}

void DashPositionPanel::decodingDone (Clips decoded, double rate, int generation)
{
    // Joining a thread does not withdraw what it has posted. If generation 3 was posted and then
    // stopped, the counter is already at 4 or more and the late result is dropped here.
    if (generation != decoderGeneration)
        return;
    if (decoder.joinable())
        decoder.join();   // it ends right after posting this
    decoderRate = 0.0;
    setClips (std::move (decoded), rate);

    // Any other text, such as a device notice, is left alone.
    if (clipsAreReady && statusLabel.getText().startsWith (utf8 (preparingText)))
        statusLabel.setText (utf8 (clipsReadyText), juce::dontSendNotification);
}

void DashPositionPanel::rebuildOutputToggles()
{
    const auto outputs = OutputToggles::outputsOf (engine.deviceManager);
    leftToggles.build (outputs, 1);
    rightToggles.build (outputs, 2);
    resized();
}

void DashPositionPanel::followDeviceOutputs()
{
    // A sound already playing keeps the outputs it took when it started.
    const auto outputs = OutputToggles::activeOutputsOf (engine.deviceManager);
    // With no active outputs, as when the device is closed, the toggles keep their present state
    // instead of losing the choices.
    if (! outputs.empty())
    {
        leftToggles.resize (outputs);
        rightToggles.resize (outputs);
    }
}

DashPositionPanel::Layout DashPositionPanel::computeLayout() const
{
    auto area = getLocalBounds().reduced (16);
    area.setSize (std::max (0, area.getWidth()), std::max (0, area.getHeight()));
    // Never takes more than is left, so in a short window the lower rows shrink to nothing instead
    // of overlapping.
    auto take = [&area] (int h) { return area.removeFromTop (std::min (h, area.getHeight())); };

    // The diagram gives up height (down to 120 px) before the rows below it
    // would be cut: they need 234 px.
    Layout l;
    // The 234 px are the rows and gaps below: 8 + 18 + 12 + 46 + 8 + 46 + 16 + 80. A page 400 px
    // high has 368 inside the margins and gives the diagram 134; at 300 px it stays at 120 and the
    // outputs row gets no height.
    l.diagram = take (juce::jlimit (120, 200, area.getHeight() - 234));
    take (8);
    l.explanation = take (18);
    take (12);
    l.modeRow = take (46);
    take (8);
    l.toneRow = take (46);
    take (16);
    l.outputs = take (80);
    return l;
}

void DashPositionPanel::resized()
{
    const auto l = computeLayout();
    explanation.setBounds (l.explanation);

    auto mode = l.modeRow;
    synthButton.setBounds (mode.removeFromLeft (100));
    mode.removeFromLeft (8);
    realButton.setBounds (mode.removeFromLeft (120));

    auto tone = l.toneRow;
    midwooferButton.setBounds (tone.removeFromLeft (110));
    tone.removeFromLeft (8);
    midrangeButton.setBounds (tone.removeFromLeft (110));
    tone.removeFromLeft (8);
    tweeterButton.setBounds (tone.removeFromLeft (100));
    tone.removeFromLeft (16);
    sequenceButton.setBounds (tone.removeFromLeft (110));
    tone.removeFromLeft (std::min (16, tone.getWidth()));
    // The status text gets whatever the buttons leave: they and their gaps use 478 px, so a row of
    // 768 leaves 290.
    statusLabel.setBounds (tone);

    auto outputs = l.outputs.reduced (12);
    // Two equal halves around a 16 px gap: a width of 744 gives 364 on each side.
    leftToggles.setBounds (outputs.removeFromLeft (std::max (0, outputs.getWidth() / 2 - 8)));
    outputs.removeFromLeft (16);
    rightToggles.setBounds (outputs);
}

// Used for both drawing and hit testing, so the clickable spots follow the drawn ones. The points
// are evenly spaced between 12 % and 88 % of the width: at 1000 px from the left edge 0 they lie
// at 120, 310, 500, 690 and 880.
std::array<DashPositionPanel::PointPosition, 5> DashPositionPanel::pointPositions (juce::Rectangle<int> d)
{
    const float x1 = (float) d.getX() + 0.12f * (float) d.getWidth();
    const float x2 = (float) d.getX() + (float) d.getWidth() - 0.12f * (float) d.getWidth();
    std::array<PointPosition, 5> p {};
    for (int k = 0; k < 5; ++k)
        p[(size_t) k] = { x1 + (float) k * (x2 - x1) / 4.0f, (float) (d.getY() + d.getHeight() / 2 + 34), 15.0f };
    return p;
}

void DashPositionPanel::drawDiagram (juce::Graphics& g, juce::Rectangle<int> d)
{
    g.setColour (juce::Colour (VYRLookAndFeel::cardBackground));
    g.fillRoundedRectangle (d.toFloat(), 12.0f);

    const float y = (float) d.getY();
    // The same 12 % inset as in pointPositions, so the windscreen curve ends above the outer
    // points and the mirror sits above the middle one. Change both together.
    const float x1 = (float) d.getX() + 0.12f * (float) d.getWidth();
    const float x2 = (float) d.getX() + (float) d.getWidth() - 0.12f * (float) d.getWidth();
    const float mid = (x1 + x2) / 2.0f;

    juce::Path screen;
    screen.startNewSubPath (x1, y + 64.0f);
    screen.quadraticTo (mid, y + 20.0f, x2, y + 64.0f);
    g.setColour (juce::Colour (VYRLookAndFeel::outline));
    g.strokePath (screen, juce::PathStrokeType (2.0f));

    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.fillRoundedRectangle (juce::Rectangle<float> (mid - 16.0f, y + 28.0f, 32.0f, 10.0f), 4.0f);
    g.setFont (juce::Font (12.0f));
    g.drawText (utf8 ("룸미러"), juce::Rectangle<float> (mid - 40.0f, y + 8.0f, 80.0f, 16.0f), juce::Justification::centred, false);

    const auto positions = pointPositions (d);
    for (int k = 0; k < 5; ++k)
    {
        const auto& p = positions[(size_t) k];
        const bool selected = k == selectedPoint;
        if (selected)
        {
            g.setColour (juce::Colour (0x4c1592c8));
            g.fillEllipse (p.x - 22.0f, p.y - 22.0f, 44.0f, 44.0f);
        }
        const juce::Rectangle<float> disc (p.x - p.radius, p.y - p.radius, p.radius * 2.0f, p.radius * 2.0f);
        g.setColour (juce::Colour (VYRLookAndFeel::controlFace));
        g.fillEllipse (disc);
        g.setColour (juce::Colour (selected ? VYRLookAndFeel::accent : VYRLookAndFeel::outline));
        g.drawEllipse (disc, selected ? 2.0f : 1.0f);

        g.setFont (juce::Font (13.0f, selected ? juce::Font::bold : juce::Font::plain));
        g.setColour (juce::Colour (selected ? VYRLookAndFeel::mainText : VYRLookAndFeel::secondaryText));
        g.drawText (pointName (k), juce::Rectangle<float> (p.x - 40.0f, p.y + p.radius + 6.0f, 80.0f, 16.0f),
                    juce::Justification::centred, false);
    }
}

void DashPositionPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
    drawDiagram (g, computeLayout().diagram);
}

void DashPositionPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto positions = pointPositions (computeLayout().diagram);
    for (int k = 0; k < 5; ++k)
    {
        const auto& p = positions[(size_t) k];
        // The 21 px reach is 6 px more than the drawn disc. Where reaches overlap in a narrow
        // window, the point further left wins.
        if (e.position.getDistanceFrom ({ p.x, p.y }) <= 21.0f)
        {
            selectedPoint = k;
            repaint();
            // While a sound plays, the selection still moves but the start below is ignored.
            if (soundMode == 1)
                playClip (k, false);
            else
                playSequence();
            return;
        }
    }
}

// The audio thread ends a sound by just clearing its flag; the callback is taken off here, outside
// the audio thread.
void DashPositionPanel::releaseCallbackIfIdle()
{
    if (! isPlaying())
        callback.set (false);
}

void DashPositionPanel::stopActivity()
{
    // Both flags must be down first, or releaseCallbackIfIdle would keep the callback.
    synthPlaying = false;
    clipPlaying = false;
    releaseCallbackIfIdle();
}

bool DashPositionPanel::deviceInterrupted (const juce::String& reason)
{
    return stopForDevice (isPlaying(), notice, reason);
}

// JUCE calls this before the audio blocks begin, also when the callback is added to a running
// device, so a rate change since the last sound is noticed at the next start.
void DashPositionPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;
    const double rate = device->getCurrentSampleRate();
    if (rate > 0.0 && std::abs (rate - sampleRate) > 0.5)
    {
        sampleRate = rate;
        buildTones();
        clipsAreReady = false;
        // Decoding again is worth the work once the clips have been asked for; until then a page
        // used just for tones does none.
        if (clipsWanted)
            prepareClips();
    }
}

void DashPositionPanel::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                          int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // Must come first: the sounds are added to the buffers, and each early return below has to
    // leave silence. Adding also lets an output chosen on both sides carry the sum of left and
    // right.
    BlockPieces::clearOutputs (outputs, numOutputs, numSamples);

    auto addTo = [this, outputs, numOutputs] (const std::vector<int>& list, int i, float v)
    {
        for (int ch : list)
            if (auto* out = engine.outputBuffer (outputs, numOutputs, ch))
                out[i] += v;
    };

    const bool synth = synthPlaying.load();
    if (! synth && ! clipPlaying.load())
        return;
    // The audio thread must not wait for the message thread. If the lists or clips are being
    // swapped, this block is silent and the position stays, so the sound goes on from the same
    // sample in the next block.
    const juce::ScopedTryLock tl (outputsLock);
    if (! tl.isLocked())
        return;

    if (synth)
    {
        const float gl = gainLeft.load(), gr = gainRight.load();
        playInTurn (synthPlaying, toneIndex, tonePos, tonesLeft, 2, false, numSamples,
                    [this] (int t) { return (int) tones[(size_t) t].size(); },
                    [&] (int t, int pos, int i)
                    {
                        // At the centre point a full-scale sample reaches each side at 0.8 × 0.71,
                        // about 0.57.
                        const float s = tones[(size_t) t][(size_t) pos] * 0.8f;
                        addTo (leftOutputs, i, s * gl);
                        addTo (rightOutputs, i, s * gr);
                    });
    }
    else
    {
        playInTurn (clipPlaying, clipIndex, clipPos, clipsLeft, 4, true, numSamples,
                    [this] (int c) { return clips[(size_t) c].getNumSamples(); },
                    [&] (int c, int pos, int i)
                    {
                        const auto& clip = clips[(size_t) c];
                        addTo (leftOutputs, i, clip.getSample (0, pos) * 0.9f);
                        // No pan gain here, as the recording carries its own position. The channel
                        // index falls back to 0 for a one-channel clip, which setClipForTest can
                        // put in.
                        addTo (rightOutputs, i, clip.getSample (std::min (1, clip.getNumChannels() - 1), pos) * 0.9f);
                    });
    }
}
