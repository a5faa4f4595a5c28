#ifndef AMITY_OUTLOOKCSVREADER_H
#define AMITY_OUTLOOKCSVREADER_H

#include "csvtable.h"
#include "importresult.h"

#include <QString>
#include <QStringList>

/**
 * Reads the CSV that Outlook (the desktop program and Outlook.com) exports,
 * with its headers in English, German or French.
 *
 * Dates are numeric in the order of the locale that wrote the file; the order
 * is decided once per file from the dates that can only be read one way
 * (17/5/1980 is day first, 5/17/1980 month first), and where none is that
 * clear, from the headers' language. Outlook's empty date ("0/0/00") is no
 * date. Columns without a vCard property are kept as X- properties, except
 * where a cell holds what Outlook writes for every contact that has nothing
 * there (Sensitivity "Normal", E-mail Type "SMTP", a display name made of the
 * name and the address, ...): that says nothing about the person.
 */
class OutlookCsvReader
{
public:
    /** The fields of Outlook's export that become vCard properties. */
    enum Field {
        Prefix,
        First,
        Middle,
        Last,
        Suffix,
        Nickname,
        GivenYomi,
        SurnameYomi,
        Company,
        Department,
        JobTitle,
        Email1,
        Email2,
        Email3,
        HomePhone,
        HomePhone2,
        BusinessPhone,
        BusinessPhone2,
        MobilePhone,
        CarPhone,
        OtherPhone,
        PrimaryPhone,
        Pager,
        BusinessFax,
        HomeFax,
        OtherFax,
        CompanyMainPhone,
        AssistantPhone,
        Callback,
        RadioPhone,
        Telex,
        TtyPhone,
        Isdn,
        BusinessStreet,
        BusinessStreet2,
        BusinessStreet3,
        BusinessCity,
        BusinessState,
        BusinessPostalCode,
        BusinessCountry,
        BusinessPoBox,
        HomeStreet,
        HomeStreet2,
        HomeStreet3,
        HomeCity,
        HomeState,
        HomePostalCode,
        HomeCountry,
        HomePoBox,
        OtherStreet,
        OtherStreet2,
        OtherStreet3,
        OtherCity,
        OtherState,
        OtherPostalCode,
        OtherCountry,
        OtherPoBox,
        WebPage,
        PersonalWebPage,
        Birthday,
        Anniversary,
        Notes,
        Categories,
        Spouse,
        Children,
        ImAddress,
        Gender,
        FieldCount
    };

    /** Whether @p header is the header row of an Outlook export. */
    static bool recognises(const QStringList &header);
    static ImportResult read(const CsvTable &table);

    /** The English header of @p field, as the export writes it. */
    static QString englishHeader(Field field);

    /** A phone column: the field and the TYPE and X-LABEL of the numbers it holds. */
    struct PhoneColumn
    {
        Field field;
        QStringList types;
        QString label;
    };
    /** The phone columns, the primary phone first. */
    static QVector<PhoneColumn> phoneColumns();

private:
    // Whether @p cell of the unmapped column @p header is what Outlook fills in
    // by itself; @p emails are the row's addresses, by number.
    static bool isFilledIn(const QString &header, const QString &cell, const QString *emails);

    /** The field of @p header in any of the languages, or FieldCount; @p dayFirstLanguage is
     * set when the header is German or French, whose dates are written day first. */
    static Field fieldOf(const QString &header, bool *dayFirstLanguage);
};

#endif
