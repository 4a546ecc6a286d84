#include "widgets/NumberEntry.h"

#include "core/TextInput.h"
#include "core/Utf8.h"

#include <cmath>
#include <memory>

namespace
{
    // Notes that the editor was committed with Return. Key listeners run
    // before the editor's own key handling, so the flag is set by the time the
    // label reports the committed text.
    struct ReturnWatch final : public juce::KeyListener
    {
        bool returnPressed = false;

        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            if (key.getKeyCode() == juce::KeyPress::returnKey)
                returnPressed = true;

            return false; // the editor still gets the key and commits
        }
    };

    // The editor's starting text. Without decimals the value is written as a
    // whole number: juce::String (v, 0) falls back to general notation, which
    // turns 1234567 into "1.23457e+06" and reads back as 1.23457.
    juce::String formatForEditing (double value, int decimals)
    {
        if (decimals > 0)
            return juce::String (value, decimals);
        if (! std::isfinite (value))
            return {};
        return juce::String ((juce::int64) std::llround (value));
    }
}

namespace NumberEntry
{
    std::optional<double> parse (const juce::String& typed, double minimum, double maximum)
    {
        // A number beyond a double comes back as ±infinity and is held at the
        // range's end like any other out-of-range value.
        double v = 0.0;
        if (! TextInput::plainNumber (typed, v) && ! std::isinf (v))
            return std::nullopt;
        return juce::jlimit (minimum, juce::jmax (minimum, maximum), v);
    }

    void guardTextBox (juce::Slider& sliderRef)
    {
        juce::Component::SafePointer<juce::Slider> slider (&sliderRef);
        sliderRef.valueFromTextFunction = [slider] (const juce::String& typed)
        {
            if (slider == nullptr)
                return 0.0;

            auto text = typed.trim();
            const auto suffix = slider->getTextValueSuffix().trim();
            if (suffix.isNotEmpty() && text.endsWith (suffix))
                text = text.dropLastCharacters (suffix.length());

            return parse (text, slider->getMinimum(), slider->getMaximum()).value_or (slider->getValue());
        };
    }

    void attach (juce::Label& label, juce::Slider& sliderRef, int decimals, juce::Label* next)
    {
        label.setEditable (true, true, false);
        label.setMouseCursor (juce::MouseCursor::IBeamCursor);
        label.setTooltip (utf8 ("클릭해서 숫자 입력"));

        auto watch = std::make_shared<ReturnWatch>();
        juce::Component::SafePointer<juce::Slider> slider (&sliderRef);
        juce::Component::SafePointer<juce::Label> nextLabel (next);
        juce::Label* self = &label;

        label.onEditorShow = [self, slider, decimals, watch]
        {
            watch->returnPressed = false;

            if (auto* editor = self->getCurrentTextEditor())
            {
                // Only the length is limited: a character filter would drop
                // the "e" of "1e5" and commit 15; the commit refuses it whole.
                editor->setInputRestrictions (9);

                if (slider != nullptr)
                    editor->setText (formatForEditing (slider->getValue(), decimals), false);

                editor->selectAll();
                editor->addKeyListener (watch.get());
            }
        };

        label.onTextChange = [self, slider, nextLabel, hasNext = next != nullptr, watch]
        {
            if (slider == nullptr)
                return;

            if (auto v = parse (self->getText(), slider->getMinimum(), slider->getMaximum()))
                slider->setValue (*v, juce::sendNotificationSync);

            if (slider != nullptr && slider->onValueChange)
                slider->onValueChange();

            if (hasNext && watch->returnPressed)
            {
                juce::MessageManager::callAsync ([nextLabel]
                {
                    if (nextLabel != nullptr && nextLabel->isShowing())
                        nextLabel->showEditor();
                });
            }
        };
    }
}
