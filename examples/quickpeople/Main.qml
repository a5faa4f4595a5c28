import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import org.amity.people 1.0

ApplicationWindow {
    id: window
    width: 960
    height: 640
    visible: true
    title: qsTr("Amity People")

    // Avatars still on their way; a screenshot waits for them.
    property int loadingAvatars: 0

    PersonsModel {
        id: persons
    }

    PersonsSortFilterProxyModel {
        id: shown
        sourceModel: persons
        filterText: search.text
        Component.onCompleted: sort(0)
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.margins: 4
            ToolButton {
                text: "\u2190"
                enabled: stack.depth > 1
                onClicked: stack.pop()
                Accessible.name: qsTr("Back")
            }
            TextField {
                id: search
                Layout.fillWidth: true
                placeholderText: qsTr("Search names, e-mail addresses and phone numbers")
                text: initialSearch
                selectByMouse: true
                onTextChanged: if (stack.depth > 1) stack.pop()
            }
            Label {
                text: shown.count === 1 ? qsTr("1 person") : qsTr("%1 persons").arg(shown.count)
                rightPadding: 8
            }
        }
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: personList
    }

    Component {
        id: personList

        ListView {
            id: list
            clip: true
            model: shown
            section.property: "display"
            section.criteria: ViewSection.FirstCharacter
            section.delegate: Pane {
                width: ListView.view.width
                padding: 4
                leftPadding: 12
                background: Rectangle { color: palette.alternateBase }
                Label {
                    text: section.toUpperCase()
                    font.bold: true
                }
            }
            ScrollBar.vertical: ScrollBar {}

            delegate: ItemDelegate {
                width: ListView.view.width
                height: 56
                onClicked: stack.push(personPage, { personUri: model.personUri })

                contentItem: RowLayout {
                    spacing: 12
                    Image {
                        id: avatar
                        Layout.preferredWidth: 40
                        Layout.preferredHeight: 40
                        source: model.photoImageProviderUri
                        sourceSize: Qt.size(80, 80)
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        property bool counted: false
                        onStatusChanged: {
                            if (status === Image.Loading && !counted) {
                                counted = true;
                                window.loadingAvatars += 1;
                            } else if (status !== Image.Loading && counted) {
                                counted = false;
                                window.loadingAvatars -= 1;
                            }
                        }
                        Component.onDestruction: if (counted) window.loadingAvatars -= 1
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: model.display || qsTr("(no name)")
                            elide: Text.ElideRight
                            font.pointSize: 11
                        }
                        Label {
                            Layout.fillWidth: true
                            text: model.phoneNumber || ""
                            visible: text !== ""
                            elide: Text.ElideRight
                            opacity: 0.7
                        }
                    }
                }
            }

            Label {
                anchors.centerIn: parent
                visible: list.count === 0
                text: persons.isInitialized || persons.rowCount() > 0 ? qsTr("No person matches") : qsTr("Loading…")
                opacity: 0.7
            }
        }
    }

    Component {
        id: personPage
        PersonPage {}
    }

    Component.onCompleted: {
        if (initialPerson !== "")
            stack.push(personPage, { personUri: initialPerson });
    }

    // --screenshot: once the persons are there and their avatars drawn.
    Timer {
        id: settle
        interval: 200
        onTriggered: {
            if (window.loadingAvatars > 0) {
                restart();
                return;
            }
            if (screenshot.save(window))
                Qt.quit();
            else
                Qt.exit(1);
        }
    }
    Connections {
        target: persons
        function onModelInitialized() {
            if (screenshot.requested)
                settle.start();
        }
    }
    // Without any data source the model never reports itself initialized.
    Timer {
        interval: 10000
        running: screenshot.requested
        onTriggered: settle.start()
    }
}
