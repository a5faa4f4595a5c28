// Amity::Widgets from outside: the details view with no person, and the
// extendable delegate on a list view.
#include <amity/extendableitemdelegate.h>
#include <amity/persondetailsview.h>

#include <QListView>

#include <cstdio>

bool checkWidgets()
{
    Amity::PersonDetailsView view;
    view.setPerson(nullptr);
    view.resize(view.sizeHint());
    QListView list;
    auto *delegate = new Amity::ExtendableItemDelegate(&list); // owned by the list
    list.setItemDelegate(delegate);
    if (view.grab().isNull()) {
        std::fprintf(stderr, "Widgets check failed: the details view does not draw\n");
        return false;
    }
    return true;
}
