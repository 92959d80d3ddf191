#pragma once
// Status > Online and Status > Away of the main window.
void mnuOnline_Click();
void mnuAway_Click();
