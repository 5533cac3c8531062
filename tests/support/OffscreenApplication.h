#pragma once
// The one Qt application of a test program, on the offscreen platform, made
// on first use and kept to the end of the process.

#include <QApplication>

namespace QLTEST {

inline QApplication& OffscreenApplication()
{
    static int argc = 1;
    static char name[] = "qltest";
    static char* argv[] = {name, nullptr};
    if (QApplication* running = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *running;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never deleted: Qt objects of other tests may outlive any owner.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

} // namespace QLTEST
