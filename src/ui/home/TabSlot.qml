import QtQuick
import Talvo

// A tab's view: built the first time its tab is shown and kept from then on, so that a tab never
// opened costs nothing and one left keeps its scroll position and what was typed in it.
ViewSlot {
    required property bool current
    // Whichever way it changes, the tab was shown before or is shown now.
    property bool _visited: false

    active: current || _visited
    onCurrentChanged: _visited = true
}
