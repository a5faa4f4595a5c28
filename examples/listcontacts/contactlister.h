#ifndef AMITY_CONTACTLISTER_H
#define AMITY_CONTACTLISTER_H

#include <amity/basepersonsdatasource.h>

#include <QObject>
#include <QTextStream>
#include <QVector>

#include <memory>

// Loads every data-source plug-in, waits for each source's first fetch and
// prints its contacts; emits done() when every source has been printed.
class ContactLister : public QObject
{
    Q_OBJECT
public:
    explicit ContactLister(QTextStream &out, QObject *parent = nullptr);
    ~ContactLister() override;

    /** Loads the plug-ins; returns the number of data sources that loaded. */
    int loadDataSources(const QString &pluginNamespace);
    void start();

    bool allSucceeded() const;

Q_SIGNALS:
    void done();

private:
    struct Source
    {
        std::unique_ptr<Amity::BasePersonsDataSource> dataSource;
        QSharedPointer<Amity::AllContactsMonitor> monitor;
        QString fileName;
        bool reported = false;
    };

    void printSource(const Source &source);
    void sourceFinished();

    QTextStream &m_out;
    std::vector<Source> m_sources;
    int m_pending = 0;
    bool m_allSucceeded = true;
};

#endif
