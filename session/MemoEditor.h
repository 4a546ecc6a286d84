#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The session page's memo editor: a text editor that tells its owner at
    once after every edit made with a key or through its menu (deleting,
    cutting, undoing), before the next key is handled. The framework's own
    change message arrives later, through the message loop. */
class MemoEditor : public juce::TextEditor
{
public:
    MemoEditor() = default;

    /** Called after a key or menu item was handled. */
    std::function<void()> onEdited;

    bool keyPressed (const juce::KeyPress& key) override;
    void performPopupMenuAction (int menuItemId) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoEditor)
};
