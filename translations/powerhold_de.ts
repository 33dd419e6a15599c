<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>ChallengeFigures</name>
    <message>
        <source>Time Rowed: %02d:%02d</source>
        <translation>Ruderzeit: %02d:%02d</translation>
    </message>
    <message>
        <source>Time Rowed: %d:%02d:%02d</source>
        <translation>Ruderzeit: %d:%02d:%02d</translation>
    </message>
    <message>
        <source>Meters Rowed: %d</source>
        <translation>Strecke: %d m</translation>
    </message>
    <message>
        <source>Calories Burned: %d</source>
        <translation>Kalorien: %d</translation>
    </message>
</context>
<context>
    <name>ConfigChallengeDialog</name>
    <message>
        <source>T5 Powerhold</source>
        <translation>T5 Powerhold</translation>
    </message>
    <message>
        <source>Tarvelo Powerhold</source>
        <translation>Tarvelo Powerhold</translation>
    </message>
    <message>
        <source>To begin, enter your weight:</source>
        <translation>Gib zuerst dein Gewicht ein:</translation>
    </message>
    <message>
        <source>lbs.</source>
        <translation>lbs.</translation>
    </message>
    <message>
        <source>120</source>
        <translation>120</translation>
    </message>
    <message>
        <source>Watts</source>
        <translation>Watt</translation>
    </message>
    <message>
        <source>Custom Challenge</source>
        <translation>Eigenes Ziel</translation>
    </message>
    <message>
        <source>80 Watts</source>
        <translation>80 Watt</translation>
    </message>
    <message>
        <source>Start!</source>
        <translation>Los!</translation>
    </message>
</context>
<context>
    <name>DebugLogChoice</name>
    <message>
        <source>%1 is the recording being played back; a debug log written there would replace it. Choose another file for the debug log.</source>
        <translation>%1 ist die Aufzeichnung, die gerade abgespielt wird; ein Debug-Protokoll an dieser Stelle würde sie ersetzen. Wähle eine andere Datei für das Debug-Protokoll.</translation>
    </message>
    <message>
        <source>The debug log %1 cannot be opened: %2. The game goes on without a debug log.</source>
        <translation>Das Debug-Protokoll %1 lässt sich nicht öffnen: %2. Das Spiel geht ohne Debug-Protokoll weiter.</translation>
    </message>
</context>
<context>
    <name>PowerholdDialog</name>
    <message>
        <source>T5 Powerhold</source>
        <translation>T5 Powerhold</translation>
    </message>
    <message>
        <source>Time Rowed: 00:00</source>
        <translation>Ruderzeit: 00:00</translation>
    </message>
    <message>
        <source>Meters Rowed: 0</source>
        <translation>Strecke: 0 m</translation>
    </message>
    <message>
        <source>Calories Burned: 0</source>
        <translation>Kalorien: 0</translation>
    </message>
    <message>
        <source>Current Watts:</source>
        <translation>Watt aktuell:</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source> (virtual erg)</source>
        <translation> (virtuelles Ergometer)</translation>
    </message>
    <message>
        <source> (simulated rower)</source>
        <translation> (simulierter Ruderer)</translation>
    </message>
    <message>
        <source>Row as long as you can without dropping below %d Watts.  Once the watt meter drops into the red, the challenge is over. Good Luck!</source>
        <translation>Rudere, so lange du kannst, ohne unter %d Watt zu fallen.  Sobald die Wattanzeige in den roten Bereich fällt, ist die Runde vorbei. Viel Glück!</translation>
    </message>
    <message>
        <source>Log File</source>
        <translation>Protokolldatei</translation>
    </message>
    <message>
        <source>HTML Files (*.html)</source>
        <translation>HTML-Dateien (*.html)</translation>
    </message>
    <message>
        <source>Rowing monitor</source>
        <translation>Rudercomputer</translation>
    </message>
    <message>
        <source>Time Rowed:</source>
        <translation>Ruderzeit:</translation>
    </message>
    <message>
        <source>Meters Rowed:</source>
        <translation>Strecke:</translation>
    </message>
    <message>
        <source>Calories Burned:</source>
        <translation>Kalorien:</translation>
    </message>
    <message>
        <source>Current power in watts</source>
        <translation>Aktuelle Leistung in Watt</translation>
    </message>
</context>
<context>
    <name>ScreenAwake</name>
    <message>
        <source>A rowing challenge is running</source>
        <translation>Eine Ruderrunde läuft</translation>
    </message>
</context>
<context>
    <name>StartChallengeDialog</name>
    <message>
        <source>T5 Powerhold</source>
        <translation>T5 Powerhold</translation>
    </message>
    <message>
        <source>Tarvelo Powerhold</source>
        <translation>Tarvelo Powerhold</translation>
    </message>
    <message>
        <source>Row as long as you can without dropping below the watt level you set.  Once the watt meter drops into the red, the challenge is over. Good Luck!</source>
        <translation>Rudere, so lange du kannst, ohne unter die gewählte Wattzahl zu fallen.  Sobald die Wattanzeige in den roten Bereich fällt, ist die Runde vorbei. Viel Glück!</translation>
    </message>
</context>
<context>
    <name>SummaryDialog</name>
    <message>
        <source>T5 Powerhold</source>
        <translation>T5 Powerhold</translation>
    </message>
    <message>
        <source>Challenge is Over!</source>
        <translation>Runde beendet!</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Noch mal</translation>
    </message>
    <message>
        <source>Your Stats:</source>
        <translation>Ergebnis:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Time Rowed: 19:16</source>
        <translation>Ruderzeit: 19:16</translation>
    </message>
    <message>
        <source>Meters Rowed: 2597</source>
        <translation>Strecke: 2597 m</translation>
    </message>
    <message>
        <source>Calories Burned: 317</source>
        <translation>Kalorien: 317</translation>
    </message>
</context>
<context>
    <name>VirtualErg</name>
    <message>
        <source>Virtual Erg</source>
        <translation>Virtuelles Ergometer</translation>
    </message>
    <message>
        <source>V-Erg % Power</source>
        <translation>Leistung in %</translation>
    </message>
</context>
<context>
    <name>WattMeter</name>
    <message>
        <source>%d Watts</source>
        <translation>%d Watt</translation>
    </message>
    <message>
        <source>0 Watts</source>
        <translation>0 Watt</translation>
    </message>
    <message>
        <source>400 Watts</source>
        <translation>400 Watt</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Leistung</translation>
    </message>
</context>
</TS>
