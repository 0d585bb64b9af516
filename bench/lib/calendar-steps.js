// Runs on the program's page (quorvel --bench-steps=FILE, or evaluated in a
// browser on the page of quorvel --serve): signs in, opens the calendar and
// moves between the month BENCH.monthsAhead months ahead (full) and the one
// after it (empty) BENCH.runs + 1 times, timing each change from the click on
// the month arrow to the first frame after the new month's grid is in place.
// It reports through report() (page-steps.js):
//   step:pair-N:EMPTY:FULL:EMPTY_ANSWER:FULL_ANSWER:EMPTY_PARTS:FULL_PARTS
//                           the milliseconds of run N (run 0 warms up), of
//                           its GetCalendarPosts answers, and where each
//                           change's time after the answer went, as
//                           PARSE/SCRIPT/LAYOUT/FRAME/PAINT: reading the
//                           answer's text, the rest of the page's script up
//                           to the grid in place, style and layout (forced
//                           there), the wait for the next frame, and that
//                           frame's paint up to the next task
//   step:done               every run is reported
//   step:error:<text>       it could not go on
// The bench script puts `const BENCH = {...}` and page-steps.js in front of
// this file.
(async () => {
  // The month's answer time: in the window taken around the program's
  // message handler, in a browser the end of the last bridge call's answer.
  let lastAnswer = 0;
  let parseMs = 0;
  const parse = JSON.parse;
  JSON.parse = (text, reviver) => {
    const start = performance.now();
    const value = parse(text, reviver);
    if (text.length > 1000) parseMs = performance.now() - start;
    return value;
  };
  const calls = window.webkit?.messageHandlers?.quorvel;
  if (calls) {
    const send = calls.postMessage.bind(calls);
    try {
      calls.postMessage = async (message) => {
        const start = performance.now();
        const reply = await send(message);
        if (message.includes('GetCalendarPosts')) lastAnswer = performance.now() - start;
        return reply;
      };
    } catch {
      // a host object that takes no wrapper: no answer times then
    }
  }
  const lastBridgeAnswer = (start) =>
    Math.max(
      start,
      ...performance
        .getEntriesByType('resource')
        .filter((entry) => entry.name.includes('/bridge/call'))
        .map((entry) => entry.responseEnd),
    ) - start;

  // Clicks the arrow; resolves with the milliseconds until the frame after
  // the month titled `title` shows its grid, and that time's parts after the
  // answer.
  function timeMonthChange(calendar, arrow, title) {
    return new Promise((resolve) => {
      const shown = () => calendar.querySelector('h1')?.textContent === title && calendar.querySelector('[data-day="1"]');
      performance.clearResourceTimings();
      const start = performance.now();
      parseMs = 0;
      const observer = new MutationObserver(() => {
        if (!shown()) return;
        observer.disconnect();
        const shownAt = performance.now();
        void document.body.offsetHeight;
        const laidOutAt = performance.now();
        requestAnimationFrame(() => {
          const frameAt = performance.now();
          setTimeout(() => {
            const end = performance.now();
            if (!calls) lastAnswer = lastBridgeAnswer(start);
            const script = shownAt - start - lastAnswer - parseMs;
            const parts = [parseMs, script, laidOutAt - shownAt, frameAt - laidOutAt, end - frameAt];
            resolve({ total: end - start, parts: parts.map((ms) => Math.max(0, ms).toFixed(1)).join('/') });
          });
        });
      });
      observer.observe(calendar, { childList: true, subtree: true, characterData: true });
      buttonNamed(arrow, calendar).click();
    });
  }

  if (BENCH.css) document.head.append(Object.assign(document.createElement('style'), { textContent: BENCH.css }));
  try {
    // A program in browser mode keeps its sign-in from an earlier tab.
    await until('the sign-in screen', () => $('input[name="email"]') || $('nav[aria-label="Pages"]'));
    if ($('input[name="email"]')) await signIn();
    $('nav[aria-label="Pages"] button[data-page="calendar"]').click();
    const calendar = await until('the calendar', () => $('[data-testid="calendar"] [data-day="1"]') && $('[data-testid="calendar"]'));
    const now = new Date();
    const full = monthTitle(new Date(now.getFullYear(), now.getMonth() + BENCH.monthsAhead, 1));
    const empty = monthTitle(new Date(now.getFullYear(), now.getMonth() + BENCH.monthsAhead + 1, 1));
    for (let i = 1; i < BENCH.monthsAhead; i++) {
      buttonNamed('Next month', calendar).click();
      await sleep(300);
    }
    await timeMonthChange(calendar, 'Next month', full);
    await sleep(500);
    for (let run = 0; run <= BENCH.runs; run++) {
      const toEmpty = await timeMonthChange(calendar, 'Next month', empty);
      const emptyAnswer = lastAnswer;
      await sleep(100);
      const toFull = await timeMonthChange(calendar, 'Previous month', full);
      await sleep(100);
      report(
        `pair-${run}:${toEmpty.total.toFixed(1)}:${toFull.total.toFixed(1)}:${emptyAnswer.toFixed(1)}:${lastAnswer.toFixed(1)}` +
          `:${toEmpty.parts}:${toFull.parts}`,
      );
    }
    report('done');
  } catch (err) {
    report(`error:${err.message}`);
  }
})();
