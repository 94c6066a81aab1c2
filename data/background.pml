<pml>
<head>
    <title>Star field</title>
    <style>
        /* Drawn first and never closed: only the stars, so nothing here hides the world. */
        body { position: absolute; left: 0; top: 0; width: 100%; height: 100%; z-index: -10; }
        #galaxy { decorator: galaxy; height: 100%; }
    </style>
</head>
<body id="background">
    <div id="galaxy"></div>
</body>
</pml>
