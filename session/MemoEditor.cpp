/*
 * Lets the base editor handle a key or menu item first, so that onEdited finds the text already
 * changed.
 */
#include "session/MemoEditor.h"

bool MemoEditor::keyPressed (const juce::KeyPress& key)
{
    const bool used = juce::TextEditor::keyPressed (key);
    if (used && onEdited)
        onEdited();
    return used;
}

void MemoEditor::performPopupMenuAction (int menuItemId)
{
    juce::TextEditor::performPopupMenuAction (menuItemId);
    if (onEdited)
        onEdited();
}
