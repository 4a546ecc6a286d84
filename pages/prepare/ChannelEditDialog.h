#pragma once

#include "core/ChannelGroupDef.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The channel editor: every catalogue channel group by group, to rename,
    retype, re-side or delete, and a form to add one. It keeps no channel data
    of its own; every edit goes straight to the ChannelCatalogue, whose change
    callback refreshes the pages. Shown in its own top-level window (not a
    child of the main component, so in the framework's standard look). */
class ChannelEditDialog : public juce::Component
{
public:
    /** One listed channel with its controls. */
    struct Row
    {
        juce::String id;
        std::unique_ptr<juce::Label> name;
        std::unique_ptr<juce::ComboBox> type;
        std::unique_ptr<juce::ComboBox> side;
        std::unique_ptr<juce::TextButton> remove;
    };

    /** The top-level window "VYR - 채널 편집" that owns one dialog. */
    class Window : public juce::DocumentWindow
    {
    public:
        explicit Window (ChannelEditDialog* content);
        ~Window() override;

        void closeButtonPressed() override;

        ChannelEditDialog* getDialog() const noexcept { return dialog; }

    private:
        ChannelEditDialog* dialog = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Window)
    };

    /** Opens one more editor window, centred and in front; closing it (its
        button or "Close") deletes it on the next pass of the message loop. */
    static Window* show();

    /** The editor windows still open (oldest first). */
    static juce::Array<Window*> openWindows();

    /** Deletes every editor window still open, at once (before shut-down). */
    static void closeAllWindows();

    ChannelEditDialog();
    ~ChannelEditDialog() override;

    /** Called by "Close" and by the window's close button. */
    std::function<void()> onClose;

    /** Rebuilds the list and the group choices from the catalogue. */
    void rebuildRows();

    /** The handler of "+ Add Channel". */
    void addChannel();

    /** The line under the title: its usual hint, or after an edit that could
        not be saved, that the change lasts only for this run. */
    const juce::Label& getHint() const noexcept { return hint; }

    const std::vector<Row>& getRows() const noexcept { return rows; }
    const juce::OwnedArray<juce::Label>& getGroupHeaders() const noexcept { return headers; }
    const std::vector<int>& getRowsPerGroup() const noexcept { return rowsPerGroup; }
    juce::TextEditor& getNameField() noexcept { return nameField; }
    juce::ComboBox& getGroupField() noexcept { return groupField; }
    juce::ComboBox& getTypeChoice() noexcept { return typeChoice; }
    juce::ComboBox& getSideChoice() noexcept { return sideChoice; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void addRowsFor (const ChannelGroupDef& group);
    void layoutList();
    void nameChanged (const juce::String& id, juce::Label& label);
    void typeChosen (const juce::String& id, int itemId);
    void sideChosen (const juce::String& id, int itemId);
    void showSaveResult();

    juce::Label title, hint, caption;
    juce::Viewport viewport;
    juce::Component list;
    juce::OwnedArray<juce::Label> headers;
    std::vector<Row> rows;
    std::vector<int> rowsPerGroup;
    juce::TextEditor nameField;
    juce::ComboBox groupField, typeChoice, sideChoice;
    juce::TextButton addButton, closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelEditDialog)
};
