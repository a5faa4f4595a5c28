#ifndef AMITY_DUPLICATENAMESFIXTURE_H
#define AMITY_DUPLICATENAMESFIXTURE_H

#include "addressbook.h"
#include "benchenvironment.h"
#include "memorydatasource.h"

#include <amity/allcontactsmonitor.h>
#include <amity/personsmodel.h>

#include <memory>

namespace AmityBench
{

/**
 * A persons model over single-contact persons, about 5% of whom carry another
 * person's name, kept between the benchmarks of one size: the duplicate
 * searches measure the search, not the load.
 */
struct DuplicateNamesFixture
{
    int personCount = 0;
    QSharedPointer<Amity::AllContactsMonitor> monitor;
    std::unique_ptr<Amity::PersonsModel> model;

    static DuplicateNamesFixture &forSize(int personCount)
    {
        static DuplicateNamesFixture fixture;
        if (fixture.personCount != personCount) {
            fixture.model.reset();
            BenchEnvironment::loadOnce(
                QStringLiteral("duplicate-names-%1").arg(personCount),
                [personCount] { return AddressBook::withDuplicateNames(personCount); });
            fixture.monitor = BenchEnvironment::source()->allContactsMonitor();
            fixture.model = std::make_unique<Amity::PersonsModel>();
            fixture.personCount = personCount;
        }
        return fixture;
    }
};

} // namespace AmityBench

#endif
