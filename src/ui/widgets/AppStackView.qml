import QtQuick
import QtQuick.Controls

// The window's page stack, through which AppNavigator opens pages.
StackView {
    // Untyped, so that C++ can call it with two QVariants.
    function pushPage(file, properties) {
        return push(file, properties)
    }
}
