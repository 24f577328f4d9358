<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ArchiveText</name>
    <message numerus="yes">
        <source>%n items eaten</source>
        <translation>
            <numerusform>%n item eaten</numerusform>
            <numerusform>%n items eaten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n tabs · %1</source>
        <extracomment>A session&apos;s header: how many tabs, and when the newest was eaten (&quot;2 min. ago&quot;).</extracomment>
        <translation>
            <numerusform>%n tab · %1</numerusform>
            <numerusform>%n tabs · %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Restore %n</source>
        <extracomment>The button that opens a session&apos;s tabs again.</extracomment>
        <translation>
            <numerusform>Restore %n</numerusform>
            <numerusform>Restore %n</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>EatWindowPillView</name>
    <message numerus="yes">
        <source>Eat %n more from this window?</source>
        <translation>
            <numerusform>Eat %n more from this window?</numerusform>
            <numerusform>Eat %n more from this window?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>grubble::ArchivePanelModel</name>
    <message numerus="yes">
        <source>%n matches</source>
        <translation>
            <numerusform>%n match</numerusform>
            <numerusform>%n matches</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>grubble::ArchiveTransfer</name>
    <message numerus="yes">
        <source>Imported %n tabs and %1, skipped %2</source>
        <extracomment>%1 says how many images (&quot;1 image&quot;, &quot;3 images&quot;).</extracomment>
        <translation>
            <numerusform>Imported %n tab and %1, skipped %2</numerusform>
            <numerusform>Imported %n tabs and %1, skipped %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n images</source>
        <translation>
            <numerusform>%n image</numerusform>
            <numerusform>%n images</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Imported %n tabs, skipped %1</source>
        <translation>
            <numerusform>Imported %n tab, skipped %1</numerusform>
            <numerusform>Imported %n tabs, skipped %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Exported %n tabs to %1</source>
        <translation>
            <numerusform>Exported %n tab to %1</numerusform>
            <numerusform>Exported %n tabs to %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>grubble::ArchiveViewModel</name>
    <message numerus="yes">
        <source>Restored %n tabs</source>
        <translation>
            <numerusform>Restored %n tab</numerusform>
            <numerusform>Restored %n tabs</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Restored %n tabs; could not open %1</source>
        <translation>
            <numerusform>Restored %n tab; could not open %1</numerusform>
            <numerusform>Restored %n tabs; could not open %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>grubble::TrashListModel</name>
    <message numerus="yes">
        <source>Delete %n items forever?</source>
        <translation>
            <numerusform>Delete %n item forever?</numerusform>
            <numerusform>Delete %n items forever?</numerusform>
        </translation>
    </message>
</context>
</TS>
