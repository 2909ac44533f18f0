import { useEffect } from 'react';
import { appStore } from '../data/appStore';

export function Root() {
  // Until the workbench exists, the bare root view starts the start-up load.
  useEffect(() => {
    void appStore.getState().initialize();
  }, []);
  return (
    <main className="placeholder">
      <h1>quorvalent</h1>
      <p>0.2.0</p>
    </main>
  );
}
