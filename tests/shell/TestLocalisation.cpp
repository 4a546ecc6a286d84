#include <gtest/gtest.h>

#include "shell/VYRApplication.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <regex>

// The framework's own file chooser (drawn by JUCE where the desktop offers
// no chooser of its own) and its questions speak Korean once the program's
// mapping is installed.

namespace
{
juce::String u (const char* text) { return juce::String::fromUTF8 (text); }

/** Installs the program's mapping for one test and removes it afterwards. */
struct InstalledMapping
{
    InstalledMapping()  { juce::LocalisedStrings::setCurrentMappings (VYRApplication::makeLocalisation().release()); }
    ~InstalledMapping() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

/** Every text a component tree shows: buttons, labels and combo box items. */
void collectTexts (juce::Component& c, juce::StringArray& out)
{
    if (auto* b = dynamic_cast<juce::Button*> (&c))
        out.add (b->getButtonText());
    if (auto* l = dynamic_cast<juce::Label*> (&c))
        out.add (l->getText());
    if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        for (int i = 0; i < box->getNumItems(); ++i)
            out.add (box->getItemText (i));
    for (auto* child : c.getChildren())
        collectTexts (*child, out);
}
} // namespace

TEST (Localisation, TheFileChooserShowsKorean)
{
    InstalledMapping mapping;
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    struct Case { int mode; const char* verb; };
    const Case cases[] = {
        { juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, "열기" },
        { juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting, "저장" },
        { juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectDirectories, "선택" },
    };
    for (const auto& c : cases)
    {
        juce::FileBrowserComponent browser (c.mode, folder.getFile(), nullptr, nullptr);
        juce::Component parent;
        parent.setSize (800, 600);
        juce::FileChooserDialogBox box (u ("세션 저장"), {}, browser, true, juce::Colours::black, &parent);
        box.setSize (700, 500);

        juce::StringArray texts;
        collectTexts (box, texts);
        for (const char* korean : { "취소", "새 폴더", "파일:", "홈 폴더", "바탕화면" })
            EXPECT_TRUE (texts.contains (u (korean))) << korean << " missing in mode " << c.mode;
        EXPECT_TRUE (texts.contains (u (c.verb))) << c.verb;
        for (const char* english : { "Open", "Save", "Choose", "Cancel", "New Folder", "file:", "Home folder", "Desktop" })
            EXPECT_FALSE (texts.contains (english)) << english << " in mode " << c.mode;
    }
}

TEST (Localisation, EveryTextOfTheChooserBoxIsMapped)
{
    // Every text the chooser box of the framework the program builds with
    // asks to be translated (its buttons, the new-folder question, the
    // overwrite question) has a Korean mapping: a key that is not the
    // framework's exact text would leave the English on screen.
    const juce::File source ("/usr/share/juce/modules/juce_gui_basics/filebrowser/juce_FileChooserDialogBox.cpp");
    ASSERT_TRUE (source.existsAsFile());
    const auto text = source.loadFileAsString().toStdString();

    const auto mapping = VYRApplication::makeLocalisation();
    const std::regex trans ("TRANS *\\( *\"([^\"]+)\" *\\)");
    int keys = 0;
    for (std::sregex_iterator it (text.begin(), text.end(), trans), end; it != end; ++it, ++keys)
    {
        const juce::String key ((*it)[1].str());
        EXPECT_NE (mapping->translate (key), key) << key;
    }
    EXPECT_GE (keys, 10);

    // The overwrite question, as the box builds it.
    EXPECT_EQ (mapping->translate ("File already exists"), u ("같은 이름의 파일이 있습니다"));
    EXPECT_EQ (mapping->translate ("There's already a file called: FLNM").replace ("FLNM", "/a/b.vyr"), u ("이 파일이 이미 있습니다: /a/b.vyr"));
    EXPECT_EQ (mapping->translate ("Overwrite"), u ("덮어쓰기"));

    // The device settings' texts are still there.
    EXPECT_EQ (mapping->translate ("Audio buffer size:"), u ("버퍼 크기:"));
    EXPECT_EQ (mapping->translate ("OK"), u ("확인"));
}
