import QtQuick
import QtQuick.Controls.Basic
import Grubble.Panels
import Grubble.Palette

// The first-run walk-through: the current step, a divider, and one dot per step.
Rectangle {
    id: root
    required property OnboardingModel onboarding

    width: 400
    height: 340
    color: AppPalette.window
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Welcome to Grubble")
    Column {
        anchors.fill: parent

        // The steps lie on top of each other; the current one fades in.
        Item {
            id: content
            width: parent.width
            height: parent.height - divider.height - dotsBox.height

            StepView {
                objectName: "welcomeStep"
                anchors.fill: parent
                emoji: "👾"
                title: qsTr("Feed your tabs.\nWe'll remember them.")
                description: qsTr("Grubble lives on your desktop as a floating alien. Feed it a Chrome tab and it'll keep it safe for you.")
                buttonLabel: qsTr("Get started")
                onAction: root.onboarding.advance()
                shown: root.onboarding.step === OnboardingModel.Welcome
            }
            StepView {
                objectName: "installStep"
                anchors.fill: parent
                emoji: "🧩"
                title: qsTr("Install the browser extension")
                description: qsTr("Chrome: chrome://extensions → Developer mode → Load unpacked → the Extension folder.\nFirefox: about:debugging → This Firefox → Load Temporary Add-on → grubble-firefox.xpi.\nBoth lie next to this app (ESR: man grubble).")
                buttonLabel: qsTr("I've installed it")
                onAction: root.onboarding.advance()
                shown: root.onboarding.step === OnboardingModel.Install
            }
            Item {
                id: feedStep
                objectName: "feedStep"
                anchors.fill: parent
                readonly property bool shown: root.onboarding.step === OnboardingModel.Feed
                visible: opacity > 0
                opacity: shown ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }

                Column {
                    anchors.fill: parent
                    anchors.margins: 30
                    spacing: 20

                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "🍽️"
                        font.pixelSize: 52
                        Accessible.ignored: true
                    }
                    Text {
                        width: parent.width
                        text: qsTr("Feed a tab")
                        font.pixelSize: 20
                        font.weight: Font.DemiBold
                        color: AppPalette.text
                        horizontalAlignment: Text.AlignHCenter
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        width: parent.width
                        text: qsTr("Click the Grubble button in Chrome's toolbar\nto feed your first tab to the alien.")
                        font.pixelSize: 13
                        color: AppPalette.secondaryText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Row {
                        id: eaten
                        objectName: "tabEaten"
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 6
                        visible: opacity > 0
                        opacity: root.onboarding.fedTab ? 1 : 0
                        scale: root.onboarding.fedTab ? 1 : 0.6
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                        Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.OutBack } }
                        Accessible.role: Accessible.StaticText
                        Accessible.name: qsTr("Tab eaten!")
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16; height: 16; radius: 8
                            color: AppPalette.green
                            Text {
                                anchors.centerIn: parent
                                text: "✓"
                                color: "white"
                                font.pixelSize: 11
                                font.bold: true
                            }
                        }
                        Text {
                            text: qsTr("Tab eaten!")
                            color: AppPalette.green
                            font.pixelSize: 14
                            font.weight: Font.Medium
                        }
                    }
                }
            }
            StepView {
                objectName: "successStep"
                anchors.fill: parent
                emoji: "✨"
                title: qsTr("You can always get it back.")
                description: root.onboarding.successDescription
                buttonLabel: qsTr("Done")
                onAction: root.onboarding.finish()
                shown: root.onboarding.step === OnboardingModel.Success
            }
        }

        Rectangle {
            id: divider
            width: parent.width
            height: 1
            color: AppPalette.divider
        }

        Item {
            id: dotsBox
            width: parent.width
            height: 7 + 2 * 16

            Row {
                anchors.centerIn: parent
                spacing: 8
                Accessible.role: Accessible.ProgressBar
                Accessible.name: qsTr("Step %1 of %2").arg(root.onboarding.step + 1).arg(root.onboarding.stepCount)

                Repeater {
                    model: root.onboarding.stepCount
                    Rectangle {
                        required property int index
                        readonly property bool current: index === root.onboarding.step
                        objectName: "dot" + index
                        width: 7; height: 7; radius: 3.5
                        color: current ? AppPalette.accent : Qt.alpha(AppPalette.secondaryText, 0.3)
                        Behavior on color { ColorAnimation { duration: 250; easing.type: Easing.InOutQuad } }
                    }
                }
            }
        }
    }
}
