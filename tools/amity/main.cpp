#include "commandregistry.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // No GUI application: the tool runs without a display. Nothing here
    // creates pixmaps; pictures are only described, never drawn.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("amity"));
    QCoreApplication::setApplicationVersion(QStringLiteral(AMITY_VERSION_STRING));
    // Library warnings (a card that does not parse, a failed merge) name their
    // category, so that they are not taken for the tool's own "amity: " errors.
    // The environment's QT_MESSAGE_PATTERN still takes precedence.
    qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));

    const AmityTool::CommandRegistry registry;
    return registry.execute(QCoreApplication::arguments());
}
