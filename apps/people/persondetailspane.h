#ifndef AMITY_PERSONDETAILSPANE_H
#define AMITY_PERSONDETAILSPANE_H

#include <QWidget>

#include <memory>

namespace Amity
{
class PersonData;
}

namespace AmityPeople
{

class PersonDetailsPanePrivate;

/**
 * The details of one person as Amity People shows them: the photo and the
 * name once at the top, then one aligned row per field the person has
 * (e-mail addresses, phone numbers, groups, nickname, organization, title,
 * birthday, addresses, web pages, note, the rows of the field-widget
 * plug-ins) and last the contacts the person is made of, each with its
 * address book. Values are plain text, wrap and can be selected. The pane
 * follows the person's changes.
 */
class PersonDetailsPane : public QWidget
{
    Q_OBJECT
public:
    explicit PersonDetailsPane(QWidget *parent = nullptr);
    ~PersonDetailsPane() override;

    /** Shows @p person, which must outlive its display here (or be replaced first); null shows
     * nobody. */
    void setPerson(Amity::PersonData *person);
    /** The person shown, or null. */
    Amity::PersonData *person() const;

    /** The captions of the rows shown, top to bottom, each with its trailing colon. */
    QStringList rowLabels() const;

    /** Where a contact comes from, for people: the address book and file of a vCard URI, else the
     * URI. */
    static QString contactOrigin(const QString &contactUri);
    /** A contact as the details list it: "Anna Bauer, in personal" (its name and book). */
    static QString contactLine(const QString &contactUri);

private:
    void rebuild();

    const std::unique_ptr<PersonDetailsPanePrivate> d;
};

} // namespace AmityPeople

#endif
