import QtQuick 2.15
import QtTest 1.15
import org.amity.people 1.0

// PersonData from QML: its properties, contact changes, editing, and merges
// and unmerges made by another process.
Item {
    PersonData { id: bob; uri: "fake://bob" }
    PersonData { id: carol; uri: "fake://carol" }
    PersonData { id: nobody; uri: "" }
    PersonData { id: unknown; uri: "nosuchsource://x" }
    PersonData { id: merged }

    SignalSpy { id: bobPersonUri; target: bob; signalName: "personUriChanged" }
    SignalSpy { id: carolData; target: carol; signalName: "dataChanged" }
    SignalSpy { id: mergedData; target: merged; signalName: "dataChanged" }

    TestCase {
        name: "PersonData"

        function sorted(list) {
            return Array.prototype.slice.call(list).sort();
        }

        function test_properties() {
            compare(bob.valid, true);
            compare(bob.personUri, "fake://bob");
            compare(bob.contactUris, ["fake://bob"]);
            compare(bob.name, "Bob Baker");
            compare(bob.email, "bob@example.org");
            compare(bob.allEmails, ["bob@example.org"]);
            compare(bob.editable, false);
            compare(carol.phoneNumbers, ["030 9876"]);
            compare(carol.editable, true);
            compare(String(bob.avatarSource).indexOf("image://amity-avatar/" + Qt.btoa("fake://bob") + "#"), 0);
            compare(bob.contactCustomProperty("name"), "Bob Baker");
            compare(bob.contactCustomProperty("noSuchKey"), undefined);
        }

        function test_invalidPersons_data() {
            return [
                { tag: "empty", person: nobody },
                { tag: "unknown source", person: unknown },
            ];
        }

        function test_invalidPersons(data) {
            compare(data.person.valid, false);
            compare(data.person.personUri, "");
            compare(data.person.contactUris, []);
            compare(data.person.name, "");
            compare(String(data.person.avatarSource), "");
            compare(data.person.setContactCustomProperty("name", "x"), false);
        }

        function test_followsContactChanges() {
            carolData.clear();
            fixture.setContactProperty("fake://carol", "name", "Caroline Clark");
            compare(carolData.count, 1);
            compare(carol.name, "Caroline Clark");
            verify(carol.setContactCustomProperty("email", "carol@example.org"));
            compare(carol.email, "carol@example.org");
            compare(bob.setContactCustomProperty("email", "x@example.org"), false);
            compare(bob.email, "bob@example.org");
        }

        // Leaves the store as it found it, when it passes.
        function test_followsMergeAndUnmergeElsewhere() {
            bobPersonUri.clear();
            verify(fixture.mergeElsewhere(["fake://bob", "fake://bob2"]));
            bobPersonUri.wait();
            verify(bob.personUri.startsWith("amity://"));
            compare(sorted(bob.contactUris), ["fake://bob", "fake://bob2"]);
            compare(sorted(bob.allEmails), ["bbaker@example.net", "bob@example.org"]);

            // Followed by its person URI, a person follows its contacts into another one.
            merged.uri = bob.personUri;
            compare(merged.contactUris.length, 2);
            mergedData.clear();
            verify(fixture.mergeElsewhere(["fake://alice", bob.personUri]));
            tryCompare(merged, "contactUris", ["fake://alice", "fake://bob", "fake://bob2"]);
            compare(merged.personUri, bob.personUri);

            // Taking one contact out leaves the others.
            verify(fixture.unmergeElsewhere("fake://alice"));
            tryCompare(merged, "contactUris", ["fake://bob", "fake://bob2"]);

            // Dissolved, the person followed by contact goes back to that contact alone.
            const personUri = merged.personUri;
            bobPersonUri.clear();
            verify(fixture.unmergeElsewhere(personUri));
            bobPersonUri.wait();
            compare(bob.personUri, "fake://bob");
            compare(bob.contactUris, ["fake://bob"]);
            tryCompare(merged, "contactUris", []);
            compare(merged.personUri, personUri);
        }
    }
}
