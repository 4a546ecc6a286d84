#pragma once

#include <functional>

/** The start-up choice between the guided AUTO mode and manual work. */
class ModeSelectDialog
{
public:
    /** Opens the choice in a borderless window of its own. A card click
        deletes the window and then calls onChoice once (true for AUTO);
        only the first click counts. Closing the window through the window
        system quits the application and never calls onChoice. */
    static void show (std::function<void (bool autoMode)> onChoice);
};
