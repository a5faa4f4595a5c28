// The model between the persons model and Amity People's sorting proxy:
// appended rows held back and handed on in batches while batching, every
// other change passed on in order, always a consistent model.

#include "appendbatchingmodel.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QtTest>

// Each test starts from the same two shown rows, "a" with children a0 and a1, and a childless "b",
// and then changes the source model and looks at what the batching model shows and signals. The
// model tester watches throughout and aborts on an inconsistent signal or index, so even tests
// that compare few values check the model's consistency.
class AppendBatchingModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void passesChangesOnWhenNotBatching();
    void holdsBackAppendedRows_data();
    void holdsBackAppendedRows();
    void otherChangesFlushFirst_data();
    void otherChangesFlushFirst();
    void heldBackRowsStayQuiet();

private:
    QStringList shownTexts() const;
    void append(const QString &text, int children = 0);

    std::unique_ptr<QStandardItemModel> m_source;
    std::unique_ptr<AmityPeople::AppendBatchingModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void AppendBatchingModelTest::init()
{
    m_source = std::make_unique<QStandardItemModel>();
    append(QStringLiteral("a"), 2);
    append(QStringLiteral("b"));
    m_model = std::make_unique<AmityPeople::AppendBatchingModel>();
    // Attached before the source is set, so that the change from an empty model to a filled one is
    // checked too.
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    m_model->setSourceModel(m_source.get());
}

void AppendBatchingModelTest::cleanup()
{
    // Taken down from the outside in: the tester watches the model, and the model watches the
    // source.
    m_tester.reset();
    m_model.reset();
    m_source.reset();
}

// Renders each top row with its direct children joined by slashes, such as "a/a0/a1", so one
// comparison covers order, texts and nesting. Deeper levels are not shown.
QStringList AppendBatchingModelTest::shownTexts() const
{
    QStringList texts;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        QString text = index.data().toString();
        for (int child = 0; child < m_model->rowCount(index); ++child) {
            text += QLatin1Char('/') + m_model->index(child, 0, index).data().toString();
        }
        texts.append(text);
    }
    return texts;
}

void AppendBatchingModelTest::append(const QString &text, int children)
{
    auto *item = new QStandardItem(text);
    for (int child = 0; child < children; ++child) {
        // Children are attached before the item joins the source, so the model sees one top-level
        // insertion and no separate child insertions.
        item->appendRow(new QStandardItem(text + QString::number(child)));
    }
    m_source->appendRow(item);
}

void AppendBatchingModelTest::passesChangesOnWhenNotBatching()
{
    QCOMPARE(shownTexts(), (QStringList{QStringLiteral("a/a0/a1"), QStringLiteral("b")}));
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    append(QStringLiteral("c"));
    QCOMPARE(inserted.count(), 1);
    m_source->item(0)->appendRow(new QStandardItem(QStringLiteral("a2")));
    m_source->item(1)->setText(QStringLiteral("B"));
    m_source->removeRow(0);
    QCOMPARE(shownTexts(), (QStringList{QStringLiteral("B"), QStringLiteral("c")}));
    // Removing "a" moved the other rows up by one; the mapping has to follow in both directions.
    QCOMPARE(m_model->mapToSource(m_model->index(1, 0)), m_source->index(1, 0));
    QCOMPARE(m_model->mapFromSource(m_source->index(0, 0)), m_model->index(0, 0));
}

void AppendBatchingModelTest::holdsBackAppendedRows_data()
{
    QTest::addColumn<int>("count");
    // Both counts exceed the two rows already shown, which is what makes the model hand them on
    // early.
    QTest::newRow("a few") << 3;
    QTest::newRow("many") << 500;
}

void AppendBatchingModelTest::holdsBackAppendedRows()
{
    QFETCH(int, count);
    // A minute is far longer than QTRY_COMPARE waits by default, so rows that arrive in time
    // cannot have come from the interval timer.
    m_model->setBatching(true, 60000);
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    for (int i = 0; i < count; ++i) {
        append(QStringLiteral("n%1").arg(i));
    }
    QCOMPARE(m_model->rowCount(), 2);
    // A held-back row exists in the source but has no index in the model yet.
    QCOMPARE(m_model->mapFromSource(m_source->index(2, 0)), QModelIndex());
    // As many held back as shown: handed on from the event loop, without
    // waiting for the interval, as one run of inserted rows.
    QTRY_COMPARE(m_model->rowCount(), 2 + count);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 2);
    // The last row of the run: with 3 appended to 2 shown, rows 2 to 4 are inserted, and 1 + 3 is
    // 4.
    QCOMPARE(inserted.at(0).at(2).toInt(), 1 + count);
    QCOMPARE(m_model->index(1 + count, 0).data().toString(), QStringLiteral("n%1").arg(count - 1));

    // One more is held back until batching ends.
    append(QStringLiteral("last"));
    // One held back against five or more shown is too few to be handed on early.
    QCOMPARE(m_model->rowCount(), 2 + count);
    m_model->setBatching(false);
    QCOMPARE(m_model->rowCount(), 3 + count);
}

void AppendBatchingModelTest::otherChangesFlushFirst_data()
{
    // Selects the case in the switch of the test function.
    QTest::addColumn<int>("change");
    QTest::newRow("a row removed") << 0;
    QTest::newRow("a row inserted in the middle") << 1;
    QTest::newRow("a child added to a shown row") << 2;
}

void AppendBatchingModelTest::otherChangesFlushFirst()
{
    QFETCH(int, change);
    m_model->setBatching(true, 60000);
    append(QStringLiteral("c"));
    QCOMPARE(m_model->rowCount(), 2);
    switch (change) {
    case 0:
        m_source->removeRow(0);
        // "c" was held back until now; it appears because the removal made the model hand it on
        // first, keeping row numbers in step with the source.
        QCOMPARE(shownTexts(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
        break;
    case 1:
        m_source->insertRow(1, new QStandardItem(QStringLiteral("m")));
        // The insertion lands at row 1 as in the source, and the held-back "c" still ends up last.
        QCOMPARE(shownTexts(),
                 (QStringList{QStringLiteral("a/a0/a1"), QStringLiteral("m"), QStringLiteral("b"),
                              QStringLiteral("c")}));
        break;
    case 2:
        m_source->item(1)->appendRow(new QStandardItem(QStringLiteral("b0")));
        QCOMPARE(m_model->rowCount(m_model->index(1, 0)), 1);
        break;
    }
}

void AppendBatchingModelTest::heldBackRowsStayQuiet()
{
    m_model->setBatching(true, 60000);
    append(QStringLiteral("c"));
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    // Changes to a row nobody has seen yet are not announced: it is shown as it then is.
    m_source->item(2)->setText(QStringLiteral("C"));
    m_source->item(2)->appendRow(new QStandardItem(QStringLiteral("c0")));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(inserted.count(), 0);
    m_model->flush();
    // The flushed row carries both the new text and the child it gained while hidden.
    QCOMPARE(shownTexts(),
             (QStringList{QStringLiteral("a/a0/a1"), QStringLiteral("b"), QStringLiteral("C/c0")}));
    m_source->item(2)->setText(QStringLiteral("c"));
    // Now that the row is shown, the same kind of change is announced. The single count also shows
    // that the flush itself sent no dataChanged.
    QCOMPARE(changed.count(), 1);
}

QTEST_MAIN(AppendBatchingModelTest)
#include "tst_appendbatchingmodel.moc"
