// Imported first by the calendar tests: Berlin is an hour or two ahead of
// UTC, so 23:30 UTC is already the next day there, and it changes its clocks
// on the last Sundays of March and October.
process.env.TZ = 'Europe/Berlin';
