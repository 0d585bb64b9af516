import { describe, expect, it } from 'vitest';
import { deleteQuestion, deleteReport } from './deletion';

const IN_USE = 'This file is used by 1 post(s) that are still to be published. Cancel or delete them first.';
const OFFLINE = "request failed: Couldn't connect to server";

describe('asking before deleting media', () => {
  it.each([
    [[{ id: 1, name: 'beach.jpg' }], "Delete 'beach.jpg'?", [], 'Delete'],
    [[{ id: 1, name: '' }], "Delete 'File #1'?", [], 'Delete'],
    [[{ id: 1, name: 'a.jpg' }, { id: 2, name: 'b.mp4' }, { id: 3, name: 'c.png' }], 'Delete 3 files?', ['a.jpg', 'b.mp4', 'c.png'], 'Delete 3 files'],
    [
      Array.from({ length: 7 }, (_, i) => ({ id: i, name: `f${i}.jpg` })),
      'Delete 7 files?',
      ['f0.jpg', 'f1.jpg', 'f2.jpg', 'f3.jpg', 'f4.jpg', 'and 2 other files'],
      'Delete 7 files',
    ],
  ])('%j', (assets, title, details, confirmLabel) => {
    expect(deleteQuestion(assets)).toEqual({ title, message: "This can't be undone.", details, confirmLabel });
  });
});

describe('reporting a delete run', () => {
  it.each([
    ['all went', 3, 3, [], { success: 'Deleted 3 asset(s)', failure: null }],
    ['one of five refused', 5, 4, [{ name: 'beach.jpg', error: IN_USE }], {
      success: 'Deleted 4 asset(s)',
      failure: { message: `1 of 5 files couldn't be deleted: ${IN_USE}`, details: '' },
    }],
    ['two refused for the same reason: said once', 5, 3, [{ name: 'a.jpg', error: IN_USE }, { name: 'b.jpg', error: IN_USE }], {
      success: 'Deleted 3 asset(s)',
      failure: { message: `2 of 5 files couldn't be deleted: ${IN_USE}`, details: '' },
    }],
    ['none went, different reasons', 2, 0, [{ name: 'a.jpg', error: IN_USE }, { name: 'b.jpg', error: 'Asset not found.' }], {
      success: null,
      failure: { message: `2 of 2 files couldn't be deleted: ${IN_USE} Asset not found.`, details: '' },
    }],
    ['a single file', 1, 0, [{ name: 'beach.jpg', error: IN_USE }], {
      success: null,
      failure: { message: `Couldn't delete 'beach.jpg': ${IN_USE}`, details: '' },
    }],
    ['the service gone: as people speak, per file behind the details', 2, 0, [{ name: 'a.jpg', error: OFFLINE }, { name: 'b.jpg', error: OFFLINE }], {
      success: null,
      failure: {
        message: "2 of 2 files couldn't be deleted: Can't reach Quorvel. Check your connection.",
        details: `a.jpg: ${OFFLINE}\nb.jpg: ${OFFLINE}`,
      },
    }],
    ['a refusal without words', 1, 0, [{ name: 'x.jpg', error: '' }], {
      success: null,
      failure: { message: "Couldn't delete 'x.jpg': The service gave no reason.", details: '' },
    }],
  ])('%s', (_, attempted, deleted, failures, expected) => {
    expect(deleteReport(attempted, deleted, failures)).toEqual(expected);
  });
});
