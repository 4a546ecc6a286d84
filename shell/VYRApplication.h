#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VYRApplication : public juce::JUCEApplication
{
public:
    VYRApplication() = default;

    const juce::String getApplicationName() override    { return "VYR"; }
    const juce::String getApplicationVersion() override { return VYR_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override          { return false; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<juce::DocumentWindow> mainWindow;
};
