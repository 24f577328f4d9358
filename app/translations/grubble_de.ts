<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ArchivePanel</name>
    <message>
        <source>Memory</source>
        <translation>Gedächtnis</translation>
    </message>
    <message>
        <source>More</source>
        <translation>Mehr</translation>
    </message>
    <message>
        <source>Import…</source>
        <translation>Importieren…</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exportieren…</translation>
    </message>
    <message>
        <source>No tabs eaten yet</source>
        <translation>Noch keine Tabs gefressen</translation>
    </message>
    <message>
        <source>Feed one from Chrome to start</source>
        <translation>Füttere den ersten aus Chrome</translation>
    </message>
    <message>
        <source>nothing like that yet.</source>
        <translation>so etwas gibt es noch nicht.</translation>
    </message>
    <message>
        <source>Eaten tabs and images</source>
        <translation>Gefressene Tabs und Bilder</translation>
    </message>
</context>
<context>
    <name>ArchiveRowView</name>
    <message>
        <source>Delete %1</source>
        <translation>%1 löschen</translation>
    </message>
</context>
<context>
    <name>ArchiveText</name>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Gestern</translation>
    </message>
    <message>
        <source>Hungry</source>
        <translation>Hungrig</translation>
    </message>
    <message numerus="yes">
        <source>%n items eaten</source>
        <translation>
            <numerusform>%n Eintrag gefressen</numerusform>
            <numerusform>%n Einträge gefressen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n tabs · %1</source>
        <extracomment>A session&apos;s header: how many tabs, and when the newest was eaten (&quot;2 min. ago&quot;).</extracomment>
        <translation>
            <numerusform>%n Tab · %1</numerusform>
            <numerusform>%n Tabs · %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Restore %n</source>
        <extracomment>The button that opens a session&apos;s tabs again.</extracomment>
        <translation>
            <numerusform>%n wiederherstellen</numerusform>
            <numerusform>%n wiederherstellen</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>EatWindowPillView</name>
    <message>
        <source>Eat &quot;%1&quot; too?</source>
        <extracomment>The one tab left in a window just fed from; %1 is its title.</extracomment>
        <translation>„%1“ auch fressen?</translation>
    </message>
    <message numerus="yes">
        <source>Eat %n more from this window?</source>
        <translation>
            <numerusform>Noch %n aus diesem Fenster fressen?</numerusform>
            <numerusform>Noch %n aus diesem Fenster fressen?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ExportFormats</name>
    <message>
        <source>Grubble archive (*.json)</source>
        <translation>Grubble-Archiv (*.json)</translation>
    </message>
    <message>
        <source>Bookmarks (*.html *.htm)</source>
        <translation>Lesezeichen (*.html *.htm)</translation>
    </message>
    <message>
        <source>Markdown (*.md)</source>
        <translation>Markdown (*.md)</translation>
    </message>
    <message>
        <source>Tab list (*.txt)</source>
        <translation>Tab-Liste (*.txt)</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
</context>
<context>
    <name>ImageGridCell</name>
    <message>
        <source>Delete %1</source>
        <translation>%1 löschen</translation>
    </message>
</context>
<context>
    <name>ImportReason</name>
    <message>
        <source>is a directory</source>
        <translation>ist ein Ordner</translation>
    </message>
    <message>
        <source>is a folder, not a file</source>
        <translation>ist ein Ordner, keine Datei</translation>
    </message>
    <message>
        <source>does not exist</source>
        <translation>existiert nicht</translation>
    </message>
    <message>
        <source>is empty</source>
        <translation>ist leer</translation>
    </message>
    <message>
        <source>is not UTF-8 text</source>
        <translation>ist kein UTF-8-Text</translation>
    </message>
    <message>
        <source>is not in a format Grubble can import</source>
        <translation>hat kein Format, das Grubble importieren kann</translation>
    </message>
    <message>
        <source>is too large to be an archive or a list of links</source>
        <translation>ist zu groß für ein Archiv oder eine Linkliste</translation>
    </message>
    <message>
        <source>is not a Grubble database</source>
        <translation>ist keine Grubble-Datenbank</translation>
    </message>
    <message>
        <source>is not a Grubble archive</source>
        <translation>ist kein Grubble-Archiv</translation>
    </message>
    <message>
        <source>is not a Grubble archive of a version this Grubble reads</source>
        <translation>ist ein Grubble-Archiv einer Version, die dieses Grubble nicht lesen kann</translation>
    </message>
    <message>
        <source>was written by a newer Grubble</source>
        <translation>wurde von einem neueren Grubble geschrieben</translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation>kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>is damaged: %1</source>
        <translation>ist beschädigt: %1</translation>
    </message>
    <message>
        <source>cannot be opened (%1)</source>
        <translation>kann nicht geöffnet werden (%1)</translation>
    </message>
</context>
<context>
    <name>OnboardingView</name>
    <message>
        <source>Welcome to Grubble</source>
        <translation>Willkommen bei Grubble</translation>
    </message>
    <message>
        <source>Feed your tabs.
We&apos;ll remember them.</source>
        <translation>Füttere deine Tabs.
Wir merken sie uns.</translation>
    </message>
    <message>
        <source>Grubble lives on your desktop as a floating alien. Feed it a Chrome tab and it&apos;ll keep it safe for you.</source>
        <translation>Grubble wohnt als schwebendes Alien auf deinem Desktop. Füttere es mit einem Chrome-Tab, und es hebt ihn sicher für dich auf.</translation>
    </message>
    <message>
        <source>Get started</source>
        <translation>Los geht’s</translation>
    </message>
    <message>
        <source>Install the browser extension</source>
        <translation>Installiere die Browser-Erweiterung</translation>
    </message>
    <message>
        <source>Chrome: chrome://extensions → Developer mode → Load unpacked → the Extension folder.
Firefox: about:debugging → This Firefox → Load Temporary Add-on → grubble-firefox.xpi.
Both lie next to this app (ESR: man grubble).</source>
        <translation>Chrome: chrome://extensions → Entwicklermodus → Entpackte Erweiterung laden → der Ordner Extension.
Firefox: about:debugging → Dieser Firefox → Temporäres Add-on laden → grubble-firefox.xpi.
Beide liegen neben dieser App (ESR: man grubble).</translation>
    </message>
    <message>
        <source>I&apos;ve installed it</source>
        <translation>Ist installiert</translation>
    </message>
    <message>
        <source>Feed a tab</source>
        <translation>Füttere einen Tab</translation>
    </message>
    <message>
        <source>Click the Grubble button in Chrome&apos;s toolbar
to feed your first tab to the alien.</source>
        <translation>Klicke in der Symbolleiste von Chrome auf Grubble,
um dem Alien deinen ersten Tab zu füttern.</translation>
    </message>
    <message>
        <source>Tab eaten!</source>
        <translation>Tab gefressen!</translation>
    </message>
    <message>
        <source>You can always get it back.</source>
        <translation>Du bekommst ihn jederzeit zurück.</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Step %1 of %2</source>
        <translation>Schritt %1 von %2</translation>
    </message>
</context>
<context>
    <name>OnboardingWindowController</name>
    <message>
        <source>Welcome to Grubble</source>
        <translation>Willkommen bei Grubble</translation>
    </message>
</context>
<context>
    <name>ReactionEngine</name>
    <message>
        <source>hmm… what&apos;s this one about</source>
        <translation>hmm… worum geht’s hier wohl</translation>
    </message>
    <message>
        <source>new flavor</source>
        <translation>neuer Geschmack</translation>
    </message>
    <message>
        <source>never seen this before</source>
        <translation>das kenne ich noch nicht</translation>
    </message>
    <message>
        <source>this one feels different</source>
        <translation>der hier ist anders</translation>
    </message>
    <message>
        <source>you found something</source>
        <translation>du hast was gefunden</translation>
    </message>
    <message>
        <source>again?</source>
        <translation>schon wieder?</translation>
    </message>
    <message>
        <source>this one again…</source>
        <translation>der schon wieder…</translation>
    </message>
    <message>
        <source>you like this place</source>
        <translation>dir gefällt es hier</translation>
    </message>
    <message>
        <source>we&apos;ve been here before</source>
        <translation>hier waren wir schon mal</translation>
    </message>
    <message>
        <source>you keep coming back</source>
        <translation>du kommst immer wieder</translation>
    </message>
    <message>
        <source>you&apos;ve been on this for a while</source>
        <translation>daran sitzt du schon eine Weile</translation>
    </message>
    <message>
        <source>this is becoming a pattern</source>
        <translation>das wird langsam ein Muster</translation>
    </message>
    <message>
        <source>you&apos;re circling something</source>
        <translation>du kreist um etwas</translation>
    </message>
    <message>
        <source>still thinking about this?</source>
        <translation>denkst du noch daran?</translation>
    </message>
    <message>
        <source>this keeps showing up</source>
        <translation>das taucht immer wieder auf</translation>
    </message>
    <message>
        <source>you came back to this</source>
        <translation>du bist hierher zurückgekehrt</translation>
    </message>
    <message>
        <source>this again… after a while</source>
        <translation>das hier… nach einer Weile wieder</translation>
    </message>
    <message>
        <source>you didn&apos;t forget this one</source>
        <translation>den hast du nicht vergessen</translation>
    </message>
    <message>
        <source>still on your mind?</source>
        <translation>geht dir das noch im Kopf herum?</translation>
    </message>
    <message>
        <source>i&apos;ll remember this one</source>
        <translation>den merke ich mir</translation>
    </message>
    <message>
        <source>this tastes familiar</source>
        <translation>das schmeckt vertraut</translation>
    </message>
    <message>
        <source>hmm… interesting choice</source>
        <translation>hmm… interessante Wahl</translation>
    </message>
    <message>
        <source>this one lingers</source>
        <translation>der hier bleibt hängen</translation>
    </message>
</context>
<context>
    <name>SearchBar</name>
    <message>
        <source>search your memory</source>
        <translation>durchsuche dein Gedächtnis</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>Grubble settings</source>
        <translation>Grubble-Einstellungen</translation>
    </message>
    <message>
        <source>Launch at login</source>
        <translation>Beim Anmelden starten</translation>
    </message>
    <message>
        <source>Help improve Grubble (anonymous usage)</source>
        <translation>Grubble verbessern helfen (anonyme Nutzung)</translation>
    </message>
    <message>
        <source>No URLs, no titles. Just feature counts.</source>
        <translation>Keine Adressen, keine Titel. Nur Zähler, welche Funktionen genutzt werden.</translation>
    </message>
    <message>
        <source>Reset position</source>
        <translation>Position zurücksetzen</translation>
    </message>
    <message>
        <source>Open Backups Folder</source>
        <translation>Ordner der Sicherungen öffnen</translation>
    </message>
</context>
<context>
    <name>TrashView</name>
    <message>
        <source>Recently Deleted</source>
        <translation>Zuletzt gelöscht</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Empty Trash</source>
        <translation>Papierkorb leeren</translation>
    </message>
    <message>
        <source>Nothing in the trash</source>
        <translation>Der Papierkorb ist leer</translation>
    </message>
    <message>
        <source>Deleted tabs and images</source>
        <translation>Gelöschte Tabs und Bilder</translation>
    </message>
    <message>
        <source>Put Back</source>
        <translation>Zurücklegen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Delete Forever</source>
        <translation>Endgültig löschen</translation>
    </message>
</context>
<context>
    <name>UndoBar</name>
    <message>
        <source>Undo</source>
        <translation>Widerrufen</translation>
    </message>
</context>
<context>
    <name>grubble::AlienWindow</name>
    <message>
        <source>Settings…</source>
        <translation>Einstellungen…</translation>
    </message>
    <message>
        <source>Reset position</source>
        <translation>Position zurücksetzen</translation>
    </message>
    <message>
        <source>Quit Grubble</source>
        <translation>Grubble beenden</translation>
    </message>
</context>
<context>
    <name>grubble::AppDelegate</name>
    <message>
        <source>Grubble cannot start</source>
        <translation>Grubble kann nicht starten</translation>
    </message>
    <message>
        <source>Sleeping — shake to wake</source>
        <translation>Schläft – zum Wecken schütteln</translation>
    </message>
    <message>
        <source>Couldn&apos;t save this tab
Your tab was not closed</source>
        <translation>Dieser Tab konnte nicht gespeichert werden
Dein Tab bleibt offen</translation>
    </message>
    <message>
        <source>Couldn&apos;t save this link
Drop it in again to retry</source>
        <translation>Dieser Link konnte nicht gespeichert werden
Zieh ihn noch einmal her</translation>
    </message>
    <message>
        <source>Couldn&apos;t save this image
Drop it in again to retry</source>
        <translation>Dieses Bild konnte nicht gespeichert werden
Zieh es noch einmal her</translation>
    </message>
</context>
<context>
    <name>grubble::ArchivePanelController</name>
    <message>
        <source>Import into Grubble</source>
        <translation>In Grubble importieren</translation>
    </message>
    <message>
        <source>Archives, bookmarks and link lists (*.json *.html *.htm *.md *.txt *.csv *.sqlite)</source>
        <translation>Archive, Lesezeichen und Link-Listen (*.json *.html *.htm *.md *.txt *.csv *.sqlite)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Grubble archive %1.json</source>
        <extracomment>The file name an export suggests; %1 is today&apos;s date.</extracomment>
        <translation>Grubble-Archiv %1.json</translation>
    </message>
    <message>
        <source>Export from Grubble</source>
        <translation>Aus Grubble exportieren</translation>
    </message>
</context>
<context>
    <name>grubble::ArchivePanelModel</name>
    <message numerus="yes">
        <source>%n matches</source>
        <translation>
            <numerusform>%n Treffer</numerusform>
            <numerusform>%n Treffer</numerusform>
        </translation>
    </message>
    <message>
        <source>Recently Deleted (%1)</source>
        <translation>Zuletzt gelöscht (%1)</translation>
    </message>
</context>
<context>
    <name>grubble::ArchiveTransfer</name>
    <message numerus="yes">
        <source>Imported %n tabs and %1, skipped %2</source>
        <extracomment>%1 says how many images (&quot;1 image&quot;, &quot;3 images&quot;).</extracomment>
        <translation>
            <numerusform>%n Tab und %1 importiert, %2 übersprungen</numerusform>
            <numerusform>%n Tabs und %1 importiert, %2 übersprungen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n images</source>
        <translation>
            <numerusform>%n Bild</numerusform>
            <numerusform>%n Bilder</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Imported %n tabs, skipped %1</source>
        <translation>
            <numerusform>%n Tab importiert, %1 übersprungen</numerusform>
            <numerusform>%n Tabs importiert, %1 übersprungen</numerusform>
        </translation>
    </message>
    <message>
        <source>Could not import %1: it %2</source>
        <extracomment>%2 is why, as in &quot;is a directory&quot; or &quot;is damaged: …&quot;.</extracomment>
        <translation>%1 konnte nicht importiert werden: Die Datei %2</translation>
    </message>
    <message>
        <source>Nothing imported: no backup could be made first</source>
        <translation>Nichts importiert: Es ließ sich vorher keine Sicherung anlegen</translation>
    </message>
    <message>
        <source>Could not import %1</source>
        <translation>%1 konnte nicht importiert werden</translation>
    </message>
    <message>
        <source>Could not export to %1</source>
        <translation>Export nach %1 nicht möglich</translation>
    </message>
    <message numerus="yes">
        <source>Exported %n tabs to %1</source>
        <translation>
            <numerusform>%n Tab nach %1 exportiert</numerusform>
            <numerusform>%n Tabs nach %1 exportiert</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>grubble::ArchiveViewModel</name>
    <message>
        <source>Could not open %1</source>
        <translation>%1 ließ sich nicht öffnen</translation>
    </message>
    <message>
        <source>Reopened %1</source>
        <translation>%1 wieder geöffnet</translation>
    </message>
    <message>
        <source>Could not take %1 out of the list</source>
        <translation>%1 ließ sich nicht aus der Liste nehmen</translation>
    </message>
    <message numerus="yes">
        <source>Restored %n tabs</source>
        <translation>
            <numerusform>%n Tab wiederhergestellt</numerusform>
            <numerusform>%n Tabs wiederhergestellt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Restored %n tabs; could not open %1</source>
        <translation>
            <numerusform>%n Tab wiederhergestellt; %1 ließ sich nicht öffnen</numerusform>
            <numerusform>%n Tabs wiederhergestellt; %1 ließ sich nicht öffnen</numerusform>
        </translation>
    </message>
    <message>
        <source>Could not take the restored tabs out of the list</source>
        <translation>Die wiederhergestellten Tabs ließen sich nicht aus der Liste nehmen</translation>
    </message>
    <message>
        <source>Deleted %1</source>
        <translation>%1 gelöscht</translation>
    </message>
    <message>
        <source>Could not delete %1</source>
        <translation>%1 ließ sich nicht löschen</translation>
    </message>
    <message>
        <source>Deleted image</source>
        <translation>Bild gelöscht</translation>
    </message>
    <message>
        <source>Could not delete the image</source>
        <translation>Das Bild ließ sich nicht löschen</translation>
    </message>
    <message>
        <source>Could not undo</source>
        <translation>Widerrufen nicht möglich</translation>
    </message>
</context>
<context>
    <name>grubble::ImagePreviewWindow</name>
    <message>
        <source>This image can no longer be found.</source>
        <translation>Dieses Bild ist nicht mehr zu finden.</translation>
    </message>
</context>
<context>
    <name>grubble::OnboardingModel</name>
    <message>
        <source>Click the alien any time to see all your remembered tabs. Just tap Reopen to bring one back.</source>
        <translation>Klicke jederzeit auf das Alien, um alle gemerkten Tabs zu sehen. Mit „Öffnen“ holst du einen zurück.</translation>
    </message>
    <message>
        <source>This desktop has no tray: right-click the alien for Settings and Quit.</source>
        <translation>Dieser Desktop hat keinen Infobereich: Einstellungen und Beenden findest du per Rechtsklick auf das Alien.</translation>
    </message>
</context>
<context>
    <name>grubble::StatusMenu</name>
    <message>
        <source>Open Archive</source>
        <translation>Archiv öffnen</translation>
    </message>
    <message>
        <source>Bring Grubble Back</source>
        <translation>Grubble zurückholen</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Einstellungen…</translation>
    </message>
    <message>
        <source>Quit Grubble</source>
        <translation>Grubble beenden</translation>
    </message>
    <message>
        <source>Install Chrome Extension ↗</source>
        <translation>Chrome-Erweiterung installieren ↗</translation>
    </message>
    <message>
        <source>What&apos;s New ↗</source>
        <translation>Neuigkeiten ↗</translation>
    </message>
</context>
<context>
    <name>grubble::TrashListModel</name>
    <message numerus="yes">
        <source>Delete %n items forever?</source>
        <translation>
            <numerusform>%n Eintrag endgültig löschen?</numerusform>
            <numerusform>%n Einträge endgültig löschen?</numerusform>
        </translation>
    </message>
</context>
</TS>
