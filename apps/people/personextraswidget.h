#ifndef AMITY_PERSONEXTRASWIDGET_H
#define AMITY_PERSONEXTRASWIDGET_H

#include <QWidget>

#include <memory>

namespace Amity
{
class PersonData;
}

namespace AmityPeople
{

class PersonExtrasWidgetPrivate;

/**
 * Shown under the person details: the further properties address books
 * carry (organization, title, nickname, birthday, addresses, web pages,
 * note) and the contacts the person is made of, each with its address book.
 * Follows the person's changes.
 */
class PersonExtrasWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PersonExtrasWidget(QWidget *parent = nullptr);
    ~PersonExtrasWidget() override;

    /** Shows @p person, which must outlive its display here (or be replaced first). */
    void setPerson(Amity::PersonData *person);

    /** Where a contact comes from, for people: the address book and file of a vCard URI, else the URI. */
    static QString contactOrigin(const QString &contactUri);

private:
    void rebuild();

    const std::unique_ptr<PersonExtrasWidgetPrivate> d;
};

} // namespace AmityPeople

#endif
