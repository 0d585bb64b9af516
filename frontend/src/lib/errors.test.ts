import { describe, expect, it } from 'vitest';
import { GENERIC_MESSAGE, UNREACHABLE_MESSAGE, describeError } from './errors';

const CONNECT = 'request failed: Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn\'t connect to server';

describe('describeError', () => {
  it.each([
    // The service's own words pass unchanged, without details.
    ['a service refusal', 'This file is used by 1 post(s) that are still to be published. Cancel or delete them first.', {
      message: 'This file is used by 1 post(s) that are still to be published. Cancel or delete them first.',
      details: '',
      unreachable: false,
    }],
    ['an API error', 'API error: 502 Bad Gateway', { message: 'API error: 502 Bad Gateway', details: '', unreachable: false }],
    // Transport failures anywhere in the text, wrapped in context or not.
    ['a bare transport failure', CONNECT, { message: UNREACHABLE_MESSAGE, details: CONNECT, unreachable: true }],
    ['a time-out', 'request failed: Timeout was reached', {
      message: UNREACHABLE_MESSAGE,
      details: 'request failed: Timeout was reached',
      unreachable: true,
    }],
    ['a wrapped transport failure', `failed to get upload URL: ${CONNECT}`, {
      message: UNREACHABLE_MESSAGE,
      details: `failed to get upload URL: ${CONNECT}`,
      unreachable: true,
    }],
    // Storage is not Quorvel: its failure says so and does not mean offline.
    ['a storage upload failure', 'failed to upload file: upload request failed: Connection reset by peer', {
      message: "Couldn't send the file to storage. Check your connection and try again.",
      details: 'failed to upload file: upload request failed: Connection reset by peer',
      unreachable: false,
    }],
    ['a stopped upload', 'failed to upload file: upload request failed: cancelled', {
      message: 'The upload was stopped before it finished.',
      details: 'failed to upload file: upload request failed: cancelled',
      unreachable: false,
    }],
    // Nothing to say gets a sentence all the same.
    ['an empty text', '', { message: GENERIC_MESSAGE, details: '', unreachable: false }],
    ['blanks', '   ', { message: GENERIC_MESSAGE, details: '', unreachable: false }],
    ['null', null, { message: GENERIC_MESSAGE, details: '', unreachable: false }],
    ['a thrown error', new Error(CONNECT), { message: UNREACHABLE_MESSAGE, details: CONNECT, unreachable: true }],
    ['a thrown non-error', { code: 1 }, { message: GENERIC_MESSAGE, details: '', unreachable: false }],
    // A call that threw failed before any service: the caller's words, its text as detail.
    ['a failed bridge call', new Error('bridge call GetDashboard failed with HTTP 502'), {
      message: GENERIC_MESSAGE,
      details: 'bridge call GetDashboard failed with HTTP 502',
      unreachable: false,
    }],
  ])('%s', (_, error, expected) => {
    expect(describeError(error)).toEqual(expected);
  });

  it('an empty error takes the caller\'s fallback; a real one ignores it', () => {
    expect(describeError('', 'Failed to load dashboard').message).toBe('Failed to load dashboard');
    expect(describeError('Upgrade required', 'Failed to load dashboard').message).toBe('Upgrade required');
  });

  it('does not take a word that merely resembles the marker for a transport failure', () => {
    expect(describeError('the request failed validation').unreachable).toBe(false);
  });
});
