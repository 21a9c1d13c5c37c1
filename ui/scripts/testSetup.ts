// Unit-test set-up: the DOM queries that wait (findBy…, waitFor) wait as long as a busy machine
// needs for a worker-free render, not the library's one second.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 5_000 });
