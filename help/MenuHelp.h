#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One page's help entry: the page id it belongs to, the title under which
    the navigation shows the page, and the help body (short sections, each
    beginning with a bracketed heading such as "[개요]"). */
struct MenuHelp
{
    juce::String key;
    juce::String title;
    juce::String body;
};

/** The help entries of all 30 pages, in a fixed order; built on first use
    and never changed afterwards. */
const std::vector<MenuHelp>& menuHelpTable();

/** The entry whose key equals the page id exactly, or nullptr. The pointer
    stays valid for the rest of the run. */
const MenuHelp* findMenuHelp (const juce::String& pageId);
