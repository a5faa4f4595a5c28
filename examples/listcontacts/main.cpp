// amity-listcontacts: finds the data-source plug-ins installed under
// "amity/datasource" and prints each source's contacts once it has loaded them.

#include "contactlister.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    ContactLister lister(out);
    if (lister.loadDataSources(QStringLiteral("amity/datasource")) == 0) {
        out << "No data-source plug-ins found under amity/datasource\n";
        return 1;
    }
    QObject::connect(&lister, &ContactLister::done, &app, [&] {
        app.exit(lister.allSucceeded() ? 0 : 1);
    });
    lister.start();
    return app.exec();
}
