import QtQuick 2.15
import QtTest 1.15
import org.amity.people 1.0

// The amity-avatar image provider: pictures, placeholder, sizes, bad URIs.
// The sizes tell the pictures apart: the photo of fake://alice is 400 x 200,
// the placeholder 300 x 300.
Item {
    width: 400
    height: 400

    Component {
        id: imageComponent
        Image {
            asynchronous: true
            cache: false
        }
    }

    PersonsModel { id: persons }

    PersonData { id: alice; uri: "fake://alice" }

    TestCase {
        name: "AvatarImageProvider"
        when: windowShown

        function loaded(properties) {
            const image = createTemporaryObject(imageComponent, parent, properties);
            verify(image);
            tryVerify(function() { return image.status !== Image.Loading && image.status !== Image.Null; });
            return image;
        }

        function test_pictures_data() {
            return [
                { tag: "photo at its own size", uri: "fake://alice", size: undefined, width: 400, height: 200 },
                { tag: "photo fitted into a square", uri: "fake://alice", size: Qt.size(64, 64), width: 64, height: 32 },
                { tag: "photo by width", uri: "fake://alice", size: Qt.size(20, 0), width: 20, height: 10 },
                { tag: "photo by height", uri: "fake://alice", size: Qt.size(0, 60), width: 120, height: 60 },
                { tag: "never enlarged", uri: "fake://alice", size: Qt.size(800, 800), width: 400, height: 200 },
                { tag: "never enlarged by width", uri: "fake://alice", size: Qt.size(1000000, 0), width: 400, height: 200 },
                { tag: "placeholder at its own size", uri: "fake://bob", size: undefined, width: 300, height: 300 },
                { tag: "placeholder made small", uri: "fake://bob", size: Qt.size(48, 48), width: 48, height: 48 },
                { tag: "a merged person", uri: "amity://", size: Qt.size(32, 32), width: 32, height: 16 },
            ];
        }

        function test_pictures(data) {
            let uri = data.uri;
            if (uri === "amity://") {
                merged.clear();
                PersonStore.merge(["fake://alice", "fake://bob"]);
                merged.wait();
                uri = merged.signalArguments[0][1];
                verify(uri.startsWith("amity://"));
            }
            let properties = { source: fixture.avatarUri(uri) };
            if (data.size !== undefined)
                properties.sourceSize = data.size;
            const image = loaded(properties);
            compare(image.status, Image.Ready);
            compare(image.implicitWidth, data.width);
            compare(image.implicitHeight, data.height);
            if (data.uri === "amity://") {
                unmerged.clear();
                PersonStore.unmerge(uri);
                unmerged.wait();
                compare(unmerged.signalArguments[0][1], true);
            }
        }

        function test_sourcesFromTheModelAndPersonData() {
            // Earlier merges may have moved the row of fake://alice.
            let row = 0;
            while (row < persons.rowCount() && persons.get(row, PersonsModel.PersonUriRole) !== "fake://alice")
                ++row;
            verify(row < persons.rowCount());
            const fromModel = loaded({ source: persons.get(row, PersonsModel.PhotoImageProviderUri), sourceSize: Qt.size(64, 64) });
            compare(fromModel.status, Image.Ready);
            compare(fromModel.implicitWidth, 64);
            compare(fromModel.implicitHeight, 32);
            const fromPerson = loaded({ source: alice.avatarSource });
            compare(fromPerson.status, Image.Ready);
            compare(fromPerson.implicitWidth, 400);
        }

        function test_changedPictureIsServedAgain() {
            const before = loaded({ source: fixture.avatarUri("fake://bob2"), sourceSize: Qt.size(16, 16) });
            compare(before.implicitWidth, 16);
            fixture.setBlueSquarePicture("fake://bob2", 10);
            const after = loaded({ source: fixture.avatarUri("fake://bob2") + "#2" });
            compare(after.status, Image.Ready);
            compare(after.implicitWidth, 10);
        }

        // A person dissolved by another process has no picture left, also
        // when it was served before.
        function test_dissolvedPersonIsNotServedFromTheCache() {
            merged.clear();
            PersonStore.merge(["fake://alice", "fake://carol"]);
            merged.wait();
            const personUri = merged.signalArguments[0][1];
            tryCompare(alice, "personUri", personUri);
            const before = loaded({ source: fixture.avatarUri(personUri) });
            compare(before.status, Image.Ready);
            compare(before.implicitWidth, 400);

            verify(fixture.unmergeElsewhere(personUri));
            tryCompare(alice, "personUri", "fake://alice");
            ignoreWarning(new RegExp("no person \"" + personUri + "\""));
            const after = loaded({ source: fixture.avatarUri(personUri) + "#again" });
            compare(after.status, Image.Error);
        }

        function test_badUris_data() {
            return [
                { tag: "nothing after the provider", source: "image://amity-avatar/", warning: /not a Base64-encoded person URI/ },
                { tag: "not Base64", source: "image://amity-avatar/!!not*base64", warning: /not a Base64-encoded person URI/ },
                { tag: "not UTF-8", source: fixture.avatarUriOfHexBytes("ff fe 80"), warning: /not a Base64-encoded person URI/ },
                { tag: "no such contact", source: fixture.avatarUri("fake://nobody"), warning: /no person "fake:\/\/nobody"/ },
                { tag: "no such person", source: fixture.avatarUri("amity://999"), warning: /no person "amity:\/\/999"/ },
            ];
        }

        function test_badUris(data) {
            ignoreWarning(data.warning);
            const image = loaded({ source: data.source });
            compare(image.status, Image.Error);
            compare(image.implicitWidth, 0);
        }
    }

    SignalSpy { id: merged; target: PersonStore; signalName: "mergeFinished" }
    SignalSpy { id: unmerged; target: PersonStore; signalName: "unmergeFinished" }
}
