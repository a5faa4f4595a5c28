import QtQuick 2.15
import QtTest 1.15
import org.amity.people 1.0

// Deleting a contact from QML: it goes from its data source and from its person.
Item {
    PersonsModel {
        id: persons
        Component.onCompleted: fixture.checkModel(persons)
    }

    SignalSpy { id: merged; target: PersonStore; signalName: "mergeFinished" }
    SignalSpy { id: deleted; target: PersonStore; signalName: "deleteContactFinished" }

    TestCase {
        name: "PersonStore"

        function init() {
            merged.clear();
            deleted.clear();
        }

        function rowOf(uri) {
            for (let row = 0; row < persons.rowCount(); ++row) {
                if (persons.data(persons.index(row, 0), PersonsModel.PersonUriRole) === uri)
                    return row;
            }
            return -1;
        }

        function test_deleteLeavesPerson() {
            PersonStore.merge(["fake://alice", "fake://carol"]);
            merged.wait();
            const personUri = merged.signalArguments[0][1];
            verify(personUri.startsWith("amity://"));
            tryVerify(function() { return persons.rowCount() === 3; });

            PersonStore.deleteContact("fake://carol");
            compare(deleted.count, 0); // from the event loop, not within the call
            deleted.wait();
            compare(deleted.signalArguments[0][0], "fake://carol");
            compare(deleted.signalArguments[0][1], true);
            tryVerify(function() { return persons.rowCount(persons.index(rowOf(personUri), 0)) === 1; });

            // A new contact with the deleted one's URI is somebody new, not a
            // member of the old person.
            fixture.addContact("fake://carol", "Carol Again");
            tryVerify(function() { return rowOf("fake://carol") >= 0; });
            compare(persons.rowCount(persons.index(rowOf(personUri), 0)), 1);
        }

        function test_deleteUnknownContact() {
            ignoreWarning(/no data source deleted/);
            PersonStore.deleteContact("fake://nobody");
            deleted.wait();
            compare(deleted.signalArguments[0][1], false);
        }
    }
}
