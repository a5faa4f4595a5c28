/*
 * Narrows the persons proxy to the persons that match a search text. setFilterText() stores the
 * text and its digits, then has the proxy filter its source rows again through filterAcceptsRow().
 * A person row must pass matchesText() and then the filter of the base class, while a contact row
 * goes straight to the base class. matchesText() tries the name, the e-mail addresses and the
 * phone numbers in turn and stops at the first hit.
 */
#include "quickpersonsfiltermodel.h"

#include <amity/abstractcontact.h>
#include <amity/personsmodel.h>

namespace Amity
{

namespace
{
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit()) {
            digits.append(c);
        }
    }
    return digits;
}

// The digits of @p text when it looks like (a part of) a phone number: only
// digits and the signs people write in numbers. Empty otherwise.
QString phoneDigitsOf(const QString &text)
{
    // "555 12" gives "55512", but "555a" gives an empty string because of one letter. Signs alone,
    // such as "()", also end up empty and are then compared as plain text.
    static const QString phoneSigns = QStringLiteral("+-()./ ");
    for (const QChar c : text) {
        if (!c.isDigit() && !phoneSigns.contains(c)) {
            return QString();
        }
    }
    return digitsOf(text);
}

// A property that holds one string or a list of them.
QStringList stringsOf(const QVariant &value)
{
    // The type check keeps a plain string out of the list branch even where QVariant could convert
    // it to a list.
    if (value.canConvert<QVariantList>() && value.userType() != QMetaType::QString) {
        QStringList strings;
        const QVariantList list = value.toList();
        for (const QVariant &item : list) {
            strings.append(item.toString());
        }
        return strings;
    }
    const QString string = value.toString();
    return string.isEmpty() ? QStringList() : QStringList{string};
}
} // namespace

QuickPersonsFilterModel::QuickPersonsFilterModel(QObject *parent)
    : PersonsSortFilterProxyModel(parent)
{
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setSortLocaleAware(true);
    // These signals can also arrive when the number of persons is unchanged, so countChanged()
    // only means that count should be read again.
    const auto countMayHaveChanged = [this] { Q_EMIT countChanged(); };
    connect(this, &QAbstractItemModel::rowsInserted, this, countMayHaveChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, countMayHaveChanged);
    connect(this, &QAbstractItemModel::modelReset, this, countMayHaveChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, countMayHaveChanged);
}

QuickPersonsFilterModel::~QuickPersonsFilterModel() = default;

QString QuickPersonsFilterModel::filterText() const
{
    return m_filterText;
}

void QuickPersonsFilterModel::setFilterText(const QString &text)
{
    if (text == m_filterText) {
        return;
    }
    m_filterText = text;
    // Text and digits must both be set before invalidateFilter(), because matchesText() reads them
    // together.
    m_filterDigits = phoneDigitsOf(text);
    invalidateFilter();
    Q_EMIT filterTextChanged();
    Q_EMIT countChanged();
}

int QuickPersonsFilterModel::count() const
{
    return rowCount();
}

QVariant QuickPersonsFilterModel::get(int row, const QString &roleName) const
{
    // An unknown role name gives -1 and so an invalid QVariant, just like a row out of range.
    const int role = roleNames().key(roleName.toUtf8(), -1);
    if (role < 0 || row < 0 || row >= rowCount()) {
        return QVariant();
    }
    return data(index(row, 0), role);
}

bool QuickPersonsFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // Contact rows are only asked about once their person is shown.
    if (!sourceParent.isValid() && !m_filterText.isEmpty()
        && !matchesText(sourceModel()->index(sourceRow, 0, sourceParent))) {
        return false;
    }
    return PersonsSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

bool QuickPersonsFilterModel::matchesText(const QModelIndex &sourceIndex) const
{
    const auto contact =
        sourceIndex.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
    if (!contact) {
        // Without a contact object, the display text is all there is to search.
        return sourceIndex.data(Qt::DisplayRole)
            .toString()
            .contains(m_filterText, Qt::CaseInsensitive);
    }
    if (contact->customProperty(AbstractContact::NameProperty)
            .toString()
            .contains(m_filterText, Qt::CaseInsensitive)) {
        return true;
    }
    // Both the list and the single property are searched, so a contact that fills only one of them
    // is found too.
    const QStringList emails =
        stringsOf(contact->customProperty(AbstractContact::AllEmailsProperty))
        + stringsOf(contact->customProperty(AbstractContact::EmailProperty));
    for (const QString &email : emails) {
        if (email.contains(m_filterText, Qt::CaseInsensitive)) {
            return true;
        }
    }
    const QStringList phones =
        stringsOf(contact->customProperty(AbstractContact::AllPhoneNumbersProperty))
        + stringsOf(contact->customProperty(AbstractContact::PhoneNumberProperty));
    for (const QString &phone : phones) {
        // "+1 (555) 123-4567" becomes "15551234567", which contains "55512"; as plain text, the
        // brackets and spaces would prevent the match.
        if (m_filterDigits.isEmpty() ? phone.contains(m_filterText, Qt::CaseInsensitive)
                                     : digitsOf(phone).contains(m_filterDigits)) {
            return true;
        }
    }
    return false;
}

} // namespace Amity
