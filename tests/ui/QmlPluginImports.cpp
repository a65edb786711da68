// The QML modules the tests of this executable load, imported once for all of them: each file
// importing its own would define the same registration object twice in a unity batch.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TalvoPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_WidgetsPlugin)
