import QtQuick 2.15
import QtTest 1.15
import org.amity.people 1.0

// Duplicate search, merging and unmerging from QML, and the actions of a person.
Item {
    PersonsModel {
        id: persons
        Component.onCompleted: fixture.checkModel(persons)
    }

    DuplicatesFinder { id: finder; model: persons }
    DuplicatesFinder { id: withoutModel }

    PersonActions { id: actions }

    SignalSpy { id: finished; target: finder; signalName: "finished" }
    SignalSpy { id: merged; target: PersonStore; signalName: "mergeFinished" }
    SignalSpy { id: unmerged; target: PersonStore; signalName: "unmergeFinished" }
    SignalSpy { id: keptApart; target: PersonStore; signalName: "keepApartFinished" }
    SignalSpy { id: cleared; target: PersonStore; signalName: "clearKeptApartFinished" }

    TestCase {
        name: "Duplicates"

        function init() {
            finished.clear();
            merged.clear();
            unmerged.clear();
            keptApart.clear();
            cleared.clear();
            finder.personUri = "";
        }

        function test_search_data() {
            return [
                { tag: "all persons", personUri: "" },
                { tag: "one person", personUri: "fake://bob2" },
            ];
        }

        function test_search(data) {
            finder.personUri = data.personUri;
            verify(finder.start());
            compare(finder.running, true);
            // One search at a time.
            ignoreWarning(/a search is running already/);
            compare(finder.start(), false);
            finished.wait();
            compare(finder.running, false);
            compare(finder.matches.length, 1);
            const match = finder.matches[0];
            compare(match.personUriA, "fake://bob");
            compare(match.personUriB, "fake://bob2");
            compare(match.nameA, "Bob Baker");
            compare(match.reasons, ["NameMatch"]);
        }

        function test_searchWithoutModel() {
            ignoreWarning(/no model to search/);
            compare(withoutModel.start(), false);
            compare(withoutModel.running, false);
        }

        // Leaves the store as it found it, when it passes.
        function test_mergeAndUnmerge() {
            verify(finder.start());
            finished.wait();
            const match = finder.matches[0];
            PersonStore.merge([match.personUriA, match.personUriB]);
            compare(merged.count, 0); // from the event loop, not within the call
            merged.wait();
            compare(merged.signalArguments[0][0], ["fake://bob", "fake://bob2"]);
            const personUri = merged.signalArguments[0][1];
            verify(personUri.startsWith("amity://"));
            tryVerify(function() { return persons.rowCount() === 3; });
            const row = persons.index(2, 0);
            compare(persons.data(row, PersonsModel.PersonUriRole), personUri);
            compare(persons.rowCount(row), 2);

            // The merged person has no duplicate left.
            finished.clear();
            verify(finder.start());
            finished.wait();
            compare(finder.matches.length, 0);

            PersonStore.unmerge(personUri);
            unmerged.wait();
            compare(unmerged.signalArguments[0][0], personUri);
            compare(unmerged.signalArguments[0][1], true);
            tryVerify(function() { return persons.rowCount() === 4; });

            // Dissolving the person recorded that its contacts are different
            // people: the search no longer suggests them, until that is cleared.
            finished.clear();
            verify(finder.start());
            finished.wait();
            compare(finder.matches.length, 0);
            PersonStore.clearKeptApart(["fake://bob", "fake://bob2"]);
            cleared.wait();
            compare(cleared.signalArguments[0][1], true);
            finished.clear();
            verify(finder.start());
            finished.wait();
            compare(finder.matches.length, 1);
        }

        // Leaves the store as it found it, when it passes.
        function test_keepApart() {
            PersonStore.keepApart(["fake://bob", "fake://bob2"]);
            compare(keptApart.count, 0); // from the event loop, not within the call
            keptApart.wait();
            compare(keptApart.signalArguments[0][1], true);
            verify(finder.start());
            finished.wait();
            compare(finder.matches.length, 0);

            PersonStore.clearKeptApart(["fake://bob", "fake://bob2"]);
            cleared.wait();
            compare(cleared.signalArguments[0][1], true);
        }

        function test_badKeepApart() {
            ignoreWarning(/could not keep apart/);
            PersonStore.keepApart(["fake://alice"]);
            keptApart.wait();
            compare(keptApart.signalArguments[0][1], false);
        }

        function test_badMergesAndUnmerges_data() {
            return [
                { tag: "one URI", uris: ["fake://alice"] },
                { tag: "nothing", uris: [] },
                { tag: "malformed person URI", uris: ["amity://x", "fake://alice"] },
            ];
        }

        function test_badMergesAndUnmerges(data) {
            ignoreWarning(/could not merge/);
            PersonStore.merge(data.uris);
            merged.wait();
            compare(merged.signalArguments[0][1], "");
            compare(persons.rowCount(), 4);
        }

        function test_badUnmerge() {
            ignoreWarning(/could not unmerge/);
            PersonStore.unmerge("amity://x");
            unmerged.wait();
            compare(unmerged.signalArguments[0][0], "amity://x");
            compare(unmerged.signalArguments[0][1], false);
        }

        function test_actions() {
            actions.personUri = "fake://alice";
            verify(actions.count > 0);
            let texts = [];
            for (let row = 0; row < actions.count; ++row)
                texts.push(actions.data(actions.index(row, 0), PersonActions.TextRole));
            verify(texts.join(" ").indexOf("alice@example.org") >= 0, texts.join(", "));
            actions.personUri = "";
            compare(actions.count, 0);
            ignoreWarning(/no action to trigger in row 0/);
            compare(actions.trigger(0), false);
        }
    }
}
