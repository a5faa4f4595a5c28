import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import org.amity.people 1.0

// One person: avatar, name, addresses, numbers, actions, likely duplicates.
Page {
    id: page
    property alias personUri: person.uri

    PersonData {
        id: person
    }

    PersonActions {
        id: actions
        personUri: person.personUri
    }

    DuplicatesFinder {
        id: duplicates
        model: persons
        personUri: person.personUri
        onPersonUriChanged: if (personUri !== "") start()
    }

    Connections {
        target: PersonStore
        function onMergeFinished(uris, mergedUri) {
            if (mergedUri !== "")
                page.personUri = mergedUri;
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 12

            RowLayout {
                Layout.margins: 16
                spacing: 16
                Image {
                    Layout.preferredWidth: 128
                    Layout.preferredHeight: 128
                    source: person.avatarSource
                    sourceSize: Qt.size(256, 256)
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }
                ColumnLayout {
                    Label {
                        text: person.name || qsTr("(no name)")
                        font.pointSize: 20
                    }
                    Label {
                        text: person.contactUris.length === 1 ? qsTr("One card")
                                                              : qsTr("%1 cards").arg(person.contactUris.length)
                        opacity: 0.7
                    }
                }
            }

            GroupBox {
                title: qsTr("E-mail")
                visible: person.allEmails.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Column {
                    Repeater {
                        model: person.allEmails
                        Label { text: modelData }
                    }
                }
            }

            GroupBox {
                title: qsTr("Phone")
                visible: person.phoneNumbers.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Column {
                    Repeater {
                        model: person.phoneNumbers
                        Label { text: modelData }
                    }
                }
            }

            GroupBox {
                title: qsTr("Groups")
                visible: person.groups.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Label { text: person.groups.join(", ") }
            }

            Flow {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 8
                Repeater {
                    model: actions
                    Button {
                        text: model.text
                        icon.name: model.iconName
                        enabled: model.enabled
                        onClicked: actions.trigger(index)
                    }
                }
            }

            GroupBox {
                title: qsTr("Perhaps the same person")
                visible: duplicates.matches.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Column {
                    spacing: 4
                    Repeater {
                        model: duplicates.matches
                        RowLayout {
                            readonly property string other: modelData.personUriA === person.personUri
                                                            ? modelData.personUriB : modelData.personUriA
                            Label { text: modelData.personUriA === person.personUri ? modelData.nameB : modelData.nameA }
                            Label { text: parent.other; opacity: 0.6 }
                            Button {
                                text: qsTr("Merge")
                                onClicked: PersonStore.merge([person.personUri, parent.other])
                            }
                        }
                    }
                }
            }
        }
    }
}
