// Prints an IGC file as npm's igc-parser reads it: the flight's date, then
// one line per fix, "YYYY-MM-DDTHH:MM:SSZ latitude longitude pressure-altitude
// gps-altitude" (degrees, metres). Exits 1 when the parser refuses the file.
//   node igcfixes.js FILE.igc
'use strict';
const fs = require('fs');
const IGCParser = require('igc-parser');

let flight;
try {
  flight = IGCParser.parse(fs.readFileSync(process.argv[2], 'utf8'));
} catch (e) {
  console.error(`igc-parser: ${e.message}`);
  process.exit(1);
}
const lines = [`date ${flight.date}`];
for (const f of flight.fixes) {
  const when = new Date(f.timestamp).toISOString().replace('.000Z', 'Z');
  lines.push(`${when} ${f.latitude.toFixed(7)} ${f.longitude.toFixed(7)} ${f.pressureAltitude} ${f.gpsAltitude}`);
}
console.log(lines.join('\n'));
