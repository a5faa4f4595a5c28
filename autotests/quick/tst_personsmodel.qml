import QtQuick 2.15
import QtTest 1.15
import org.amity.people 1.0

// The persons model's rows and roles, read from QML, and the filter proxy.
Item {
    PersonsModel {
        id: persons
        Component.onCompleted: fixture.checkModel(persons)
    }

    PersonsSortFilterProxyModel {
        id: filtered
        sourceModel: persons
        Component.onCompleted: fixture.checkModel(filtered)
    }

    Repeater {
        id: rows
        model: persons
        delegate: Item {
            readonly property string uri: model.personUri
            readonly property string name: model.display
            readonly property string phone: model.phoneNumber || ""
            readonly property string avatar: model.photoImageProviderUri
        }
    }

    SignalSpy {
        id: countSpy
        target: filtered
        signalName: "countChanged"
    }

    TestCase {
        name: "PersonsModel"

        function init() {
            filtered.filterText = "";
            filtered.requiredProperties = [];
        }

        function test_rowsAndRoles_data() {
            return [
                { tag: "alice", row: 0, uri: "fake://alice", name: "Alice Archer", phone: "+1 (555) 123-4567" },
                { tag: "bob", row: 1, uri: "fake://bob", name: "Bob Baker", phone: "" },
                { tag: "bob2", row: 2, uri: "fake://bob2", name: "Bob Baker", phone: "" },
                { tag: "carol", row: 3, uri: "fake://carol", name: "Carol Clark", phone: "030 9876" },
            ];
        }

        function test_rowsAndRoles(data) {
            compare(persons.rowCount(), 4);
            compare(rows.count, 4);
            const item = rows.itemAt(data.row);
            compare(item.uri, data.uri);
            compare(item.name, data.name);
            compare(item.phone, data.phone);
            compare(item.avatar.indexOf("image://amity-avatar/" + Qt.btoa(data.uri) + "#"), 0);
            compare(persons.get(data.row, PersonsModel.PersonUriRole), data.uri);
            // Contact rows carry the person's URI.
            const person = persons.index(data.row, 0);
            compare(persons.rowCount(person), 1);
            compare(persons.data(persons.index(0, 0, person), PersonsModel.PersonUriRole), data.uri);
        }

        function test_rowsOutsideTheModel() {
            compare(persons.get(4, PersonsModel.PersonUriRole), undefined);
            compare(persons.get(-1, PersonsModel.FormattedNameRole), undefined);
            compare(filtered.get(99, "personUri"), undefined);
            compare(filtered.get(0, "noSuchRole"), undefined);
        }

        function test_filterText_data() {
            return [
                { tag: "everyone", text: "", uris: ["fake://alice", "fake://bob", "fake://bob2", "fake://carol"] },
                { tag: "name, any case", text: "ARCHER", uris: ["fake://alice"] },
                { tag: "shared name", text: "bob b", uris: ["fake://bob", "fake://bob2"] },
                { tag: "second e-mail address", text: "aa@work", uris: ["fake://alice"] },
                { tag: "e-mail domain", text: "example.net", uris: ["fake://bob2"] },
                { tag: "phone digits", text: "555 123", uris: ["fake://alice"] },
                { tag: "phone as written", text: "(555) 123-45", uris: ["fake://alice"] },
                { tag: "phone with other spacing", text: "0309876", uris: ["fake://carol"] },
                { tag: "digits inside a word do not search phones", text: "5a", uris: [] },
                { tag: "nothing", text: "zzz", uris: [] },
            ];
        }

        function test_filterText(data) {
            filtered.filterText = data.text;
            compare(filtered.count, data.uris.length);
            let found = [];
            for (let row = 0; row < filtered.count; ++row)
                found.push(filtered.get(row, "personUri"));
            found.sort();
            compare(found, data.uris);
        }

        function test_filterTextNotifies() {
            countSpy.clear();
            filtered.filterText = "carol";
            compare(countSpy.count, 1);
            compare(filtered.count, 1);
            filtered.filterText = "carol";
            compare(countSpy.count, 1);
        }

        function test_filterWithRequiredProperties() {
            filtered.requiredProperties = ["phoneNumber"];
            filtered.filterText = "a";
            let found = [];
            for (let row = 0; row < filtered.count; ++row)
                found.push(filtered.get(row, "personUri"));
            found.sort();
            compare(found, ["fake://alice", "fake://carol"]);
        }

        function test_sortByName() {
            filtered.sortCaseSensitivity = Qt.CaseInsensitive;
            filtered.sort(0, Qt.DescendingOrder);
            compare(filtered.get(0, "display"), "Carol Clark");
            compare(filtered.get(3, "display"), "Alice Archer");
            filtered.sort(-1);
        }

        function test_followsNewContacts() {
            filtered.filterText = "dora";
            compare(filtered.count, 0);
            fixture.addContact("fake://dora", "Dora Dean");
            compare(persons.rowCount(), 5);
            compare(filtered.count, 1);
            compare(filtered.get(0, "personUri"), "fake://dora");
            fixture.removeContact("fake://dora");
            compare(persons.rowCount(), 4);
            compare(filtered.count, 0);
        }
    }
}
